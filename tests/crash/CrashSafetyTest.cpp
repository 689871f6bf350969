// Kills a helper process at every file-system change of a store operation
// and checks what the real code finds when it opens the folder again.

#include "casestore/CaseFolders.h"
#include "casestore/PatientDB.h"

#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::FileTree;
using testsupport::LocalNoon;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct HelperRun {
    bool bKilled = false;
    bool bSucceeded = false;
    long nChanges = 0; // file-system changes made, when it ran to the end
};

// Runs a helper with a kill point (0: none) and waits for it, at most a
// minute. The first of `args` names the operation (or "receive").
HelperRun RunHelper(long killAt, std::vector<std::string> args) {
    if (args.front() == "receive") {
        args.front() = std::to_string(killAt);
        args.insert(args.begin(), VELMORA_CRASHRECEIVER);
    } else {
        args.insert(args.begin(), {VELMORA_CRASHHELPER, std::to_string(killAt)});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    HelperRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (started) {
        pollfd fd{out[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid) {
        return run;
    }
    run.bKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.bSucceeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (run.bSucceeded) {
        run.nChanges = std::atol(text.c_str());
    }
    return run;
}

// Runs the operation to its end once to count its changes, then once killed
// at each of them; `prepare` gives every run a fresh program folder of its
// own and `check` judges what each run left (killAt 0 for the whole run).
void AtEveryKillPoint(const std::function<fs::path(long killAt)>& prepare,
                      const std::function<std::vector<std::string>(const fs::path&)>& args,
                      const std::function<void(const fs::path&, long killAt)>& check) {
    fs::path whole = prepare(0);
    HelperRun complete = RunHelper(0, args(whole));
    ASSERT_TRUE(complete.bSucceeded);
    ASSERT_GT(complete.nChanges, 0);
    check(whole, 0);
    for (long k = 1; k <= complete.nChanges && !::testing::Test::HasFatalFailure(); ++k) {
        SCOPED_TRACE("killed at change " + std::to_string(k) + " of " +
                     std::to_string(complete.nChanges));
        fs::path dir = prepare(k);
        ASSERT_TRUE(RunHelper(k, args(dir)).bKilled);
        check(dir, k);
    }
}

// The first column of the first row a query answers, as text.
std::string Answer(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string answer = "<no answer>";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return answer;
}

// Case numbers of the program folder's database, read through the store.
std::set<int> StoredCases() {
    CPatientDB db;
    std::set<int> cases;
    EXPECT_FALSE(db.SelectAll([&](const PatientRowView& row) { cases.insert(row.nUltraID); }));
    return cases;
}

PatientRecord PlainCase(int caseNumber) {
    PatientRecord r;
    r.nUltraID = caseNumber;
    r.strRepType = "1";
    r.strPatientName = "Case " + std::to_string(caseNumber);
    return r;
}

class CrashSafetyTest : public ::testing::Test {
protected:
    testsupport::MemoryTempDir m_memory;
    // A program folder of its own for one run, a copy of the one `build`
    // made for the first run; theApp points at it.
    fs::path RunDir(long killAt, const std::function<void(const fs::path&)>& build) {
        const fs::path made = m_dir.path() / "template";
        if (!fs::exists(made)) {
            fs::create_directories(made);
            theApp.SetAppDir(made.string());
            build(made);
        }
        fs::path dir = m_dir.path() / ("run-" + std::to_string(killAt));
        fs::copy(made, dir, fs::copy_options::recursive);
        theApp.SetAppDir(dir.string());
        return dir;
    }

    testsupport::TempAppDir m_dir;
};

TEST_F(CrashSafetyTest, SaveKeepsEarlierCasesAndStoresTheNewOneWholeOrNotAtAll) {
    auto prepare = [&](long killAt) {
        return RunDir(killAt, [](const fs::path& dir) {
            CPatientDB db;
            for (int id : {1, 2}) {
                EXPECT_FALSE(db.SavePatient(PlainCase(id)));
            }
            PrepareCaseFolders(db);
            EXPECT_EQ(g_strCurrentCase, "00000003");
            WriteFile(dir / "Data" / "00000003" / "Images" / "1.jpg", "picture");
        });
    };
    auto args = [](const fs::path& dir) {
        return std::vector<std::string>{"save", dir.string(), "3"};
    };
    std::set<std::set<int>> outcomes;
    AtEveryKillPoint(prepare, args, [&](const fs::path& dir, long) {
        theApp.SetAppDir(dir.string());
        const fs::path database = dir / "Patient.db";
        // Reopening rolls back what a killed save left in its journal.
        std::set<int> cases = StoredCases();
        outcomes.insert(cases);
        ASSERT_TRUE(cases == std::set<int>({1, 2}) || cases == std::set<int>({1, 2, 3}));
        const bool saved = cases.count(3) == 1;
        EXPECT_EQ(Answer(database, "pragma integrity_check"), "ok");
        EXPECT_EQ(Answer(database, "select count(*) from eye_A_type where UltraID=3"),
                  saved ? "24" : "0");
        EXPECT_EQ(Answer(database, "select count(*) from eye_IOL_cal where UltraID=3"),
                  saved ? "18" : "0");

        // The next case number follows the database and its folder is there;
        // the pictures taken for case 3 stay in its folder either way.
        CPatientDB db;
        CaseFolderPaths paths = PrepareCaseFolders(db);
        EXPECT_EQ(g_strCurrentCase, saved ? "00000004" : "00000003");
        EXPECT_TRUE(fs::is_directory(paths.strCaseImageDir));
        EXPECT_EQ(ReadFile(dir / "Data" / "00000003" / "Images" / "1.jpg"), "picture");
        // The store takes the next save.
        EXPECT_FALSE(db.SavePatient(PlainCase(saved ? 4 : 3)));
    });
    EXPECT_EQ(outcomes.size(), 2u) << "some kills come before the commit, some after";
}

// What a backup set holds: its folder's files and its database file.
struct BackupSet {
    std::map<std::string, std::string> tree;
    std::string strDatabase;
    bool operator==(const BackupSet&) const = default;
};

BackupSet ReadSet(const fs::path& folder, const std::string& date) {
    return {FileTree(folder / ("Data_" + date)), ReadFile(folder / ("Patient_" + date + ".db"))};
}

// Two saved cases with a file each.
void TwoCases(const fs::path& dir) {
    CPatientDB db;
    for (int id : {1, 2}) {
        EXPECT_FALSE(db.SavePatient(PlainCase(id)));
        WriteFile(dir / "Data" / CaseNumberText(id) / "Images" / "1.jpg",
                  "jpg" + std::to_string(id));
    }
}

TEST_F(CrashSafetyTest, BackupLeavesTheEarlierSetOrOneNoRestoreOffers) {
    const std::time_t day = LocalNoon(2014, 3, 7);
    BackupSet before, dayBefore;
    auto prepare = [&](long killAt) {
        return RunDir(killAt, [&](const fs::path& dir) {
            TwoCases(dir);
            const fs::path bk = dir / "bk";
            fs::create_directory(bk);
            EXPECT_TRUE(BackupCases(bk.string(), day - 86400));
            EXPECT_TRUE(BackupCases(bk.string(), day));
            dayBefore = ReadSet(bk, "2014-03-06");
            before = ReadSet(bk, "2014-03-07");
            // Later that day: a case changed, a third one saved.
            WriteFile(dir / "Data" / "00000001" / "Images" / "1.jpg", "changed");
            EXPECT_FALSE(CPatientDB().SavePatient(PlainCase(3)));
            WriteFile(dir / "Data" / "00000003" / "Images" / "1.jpg", "jpg3");
        });
    };
    auto args = [&](const fs::path& dir) {
        return std::vector<std::string>{"backup", dir.string(), (dir / "bk").string(),
                                        std::to_string(day)};
    };
    BackupSet whole;
    int earlier = 0, unfinished = 0, made = 0;
    AtEveryKillPoint(prepare, args, [&](const fs::path& dir, long killAt) {
        theApp.SetAppDir(dir.string());
        const fs::path bk = dir / "bk";
        if (killAt == 0) {
            whole = ReadSet(bk, "2014-03-07");
            EXPECT_EQ(whole.tree["00000001/Images/1.jpg"], "changed");
            EXPECT_EQ(whole.tree["00000003/Images/1.jpg"], "jpg3");
        }
        EXPECT_EQ(ReadSet(bk, "2014-03-06"), dayBefore) << "another day's set is never touched";
        // Every database file the restore can be pointed at belongs to a
        // whole set: the earlier one or the new one.
        if (fs::exists(bk / "Patient_2014-03-07.db")) {
            BackupSet set = ReadSet(bk, "2014-03-07");
            ASSERT_TRUE(set == before || set == whole);
            (set == whole ? made : earlier) += 1;
        } else {
            ++unfinished;
        }
        // The next backup that day makes the set whole and leaves nothing
        // else behind.
        ASSERT_TRUE(BackupCases(bk.string(), day));
        EXPECT_EQ(ReadSet(bk, "2014-03-07"), whole);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(bk)) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::set<std::string>({"Data_2014-03-06", "Patient_2014-03-06.db",
                                                "Data_2014-03-07", "Patient_2014-03-07.db"}));
    });
    EXPECT_GT(earlier, 0);
    EXPECT_GT(unfinished, 0);
    EXPECT_GT(made, 0);
}

// The store as a user meets it: the case folders and the cases.
struct StoreState {
    std::map<std::string, std::string> tree;
    std::set<int> cases;
    bool operator==(const StoreState&) const = default;
};

StoreState ReadStore(const fs::path& dir) {
    return {FileTree(dir / "Data"), StoredCases()};
}

TEST_F(CrashSafetyTest, RestoreCutShortIsFinishedOrUndoneAtTheNextStart) {
    const std::time_t day = LocalNoon(2014, 3, 7);
    StoreState old, set;
    auto prepare = [&](long killAt) {
        return RunDir(killAt, [&](const fs::path& dir) {
            TwoCases(dir);
            fs::create_directory(dir / "bk");
            EXPECT_TRUE(BackupCases((dir / "bk").string(), day));
            set = ReadStore(dir);
            // Since the backup: case 1 deleted, case 9 saved.
            CPatientDB db;
            EXPECT_FALSE(db.DeletePatient("00000001"));
            DeleteCaseFolder("00000001");
            EXPECT_FALSE(db.SavePatient(PlainCase(9)));
            WriteFile(dir / "Data" / "00000009" / "Images" / "new.jpg", "new");
            old = ReadStore(dir);
        });
    };
    auto args = [](const fs::path& dir) {
        return std::vector<std::string>{"restore", dir.string(),
                                        (dir / "bk" / "Patient_2014-03-07.db").string()};
    };
    long firstRestored = 0;
    AtEveryKillPoint(prepare, args, [&](const fs::path& dir, long killAt) {
        if (killAt > 0) {
            // The start after the crash may itself be cut short.
            RunHelper(1 + killAt % 3, {"recover", dir.string()});
        }
        theApp.SetAppDir(dir.string());
        FinishInterruptedRestore();
        StoreState now = ReadStore(dir);
        ASSERT_TRUE(now == old || now == set) << "never a mix";
        if (killAt > 0 && now == set && firstRestored == 0) {
            firstRestored = killAt;
        }
        // Once a kill finds the restore done, every later one does too.
        if (firstRestored > 0) {
            EXPECT_EQ(now, set);
        }
        for (const fs::path& leftover : {dir / "Restore.journal", dir / ".Data.restore",
                                         dir / ".Data.old", dir / ".Patient.db.restore"}) {
            EXPECT_FALSE(fs::exists(leftover)) << leftover;
        }
    });
    EXPECT_GT(firstRestored, 1) << "early kills keep the old store";
}

// True when the whole picture is in the file: it decodes, and its end is
// where its format says.
bool IsWholePicture(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    const std::string ext = file.extension().string();
    if (ext == ".jpg") {
        if (bytes.size() < 4 || bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0) {
            return false;
        }
    } else if (ext == ".bmp") {
        if (bytes.size() < 6) {
            return false;
        }
        auto u8 = [&](size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
        };
        if ((u8(2) | u8(3) << 8 | u8(4) << 16 | u8(5) << 24) != bytes.size()) {
            return false;
        }
    }
    return !cv::imread(file.string(), cv::IMREAD_UNCHANGED).empty();
}

// Names the image strip takes for pictures.
bool IsPictureName(const std::string& name) {
    for (const char* tail : {"png", "bmp", "jpg", "iff"}) {
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, tail) == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(CrashSafetyTest, ReceptionNeverLeavesHalfAPictureUnderAPicturesName) {
    auto prepare = [&](long killAt) { return RunDir(killAt, [](const fs::path&) {}); };
    auto args = [](const fs::path& dir) {
        return std::vector<std::string>{"receive", dir.string()};
    };
    int withPicture = 0;
    AtEveryKillPoint(prepare, args, [&](const fs::path& dir, long killAt) {
        // A kill just before the bitmap is removed leaves it beside its
        // converted picture: the same image, both whole.
        std::set<std::string> stems;
        int pictures = 0;
        for (const auto& entry : fs::directory_iterator(dir / "Images")) {
            const std::string name = entry.path().filename().string();
            if (IsPictureName(name)) {
                ++pictures;
                stems.insert(entry.path().stem().string());
                EXPECT_TRUE(IsWholePicture(entry.path())) << name;
            }
        }
        EXPECT_LE(stems.size(), 1u);
        withPicture += pictures > 0;
        if (killAt == 0) {
            EXPECT_EQ(pictures, 1);
        }
    });
    EXPECT_GT(withPicture, 1) << "some kills come after the picture is whole";
}

// config.ini and a language file, in the encodings they are shipped in.
class IniCrashTest : public CrashSafetyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IniCrashTest, WriteLeavesTheOldFileOrTheNewOne) {
    const std::string name = GetParam();
    std::string oldBytes;
    auto prepare = [&](long killAt) {
        return RunDir(killAt, [&](const fs::path& dir) {
            if (name == "config.ini") {
                WriteFile(dir / name, "[Info]\nLanguage=0\nStorePath=\n[Network]\nport=8866\n");
            } else {
                fs::copy_file(m_dir.path() / name, dir / name);
            }
            oldBytes = ReadFile(dir / name);
        });
    };
    auto args = [&](const fs::path& dir) {
        return std::vector<std::string>{"ini", (dir / name).string(), "Info", "StorePath",
                                        "/srv/病例/velmora"};
    };
    std::string newBytes;
    AtEveryKillPoint(prepare, args, [&](const fs::path& dir, long killAt) {
        const std::string now = ReadFile(dir / name);
        if (killAt == 0) {
            newBytes = now;
            ASSERT_NE(newBytes, oldBytes);
        }
        EXPECT_TRUE(now == oldBytes || now == newBytes);
    });
}

INSTANTIATE_TEST_SUITE_P(Files, IniCrashTest, ::testing::Values("config.ini", "Chinese_S.ini"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string(p.param).substr(0, 6);
                         });

} // namespace
