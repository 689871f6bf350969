#include "casestore/CaseFolders.h"
#include "casestore/PatientDB.h"

#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testsupport::FileTree;
using testsupport::LocalNoon;
using testsupport::ReadFile;
using testsupport::WriteFile;

class CaseFoldersTest : public ::testing::Test {
protected:
    CaseFoldersTest() {
        theApp.m_strStoreDir = (m_dir.path() / "store").string();
        fs::create_directory(m_store);
    }

    // Two saved cases with files in their folders, and the database holding
    // them.
    void TwoCases() {
        for (int id : {1, 2}) {
            PatientRecord r;
            r.nUltraID = id;
            r.strRepType = "1";
            ASSERT_FALSE(m_db.SavePatient(r));
            WriteFile(m_data / CaseNumberText(id) / "Images" / "07-03-2014-1.jpg",
                      "jpg" + std::to_string(id));
            WriteFile(m_data / CaseNumberText(id) / "Report" / "r.pdf", "pdf" + std::to_string(id));
        }
    }

    testsupport::TempAppDir m_dir;
    CPatientDB m_db;
    fs::path m_store = m_dir.path() / "store";
    fs::path m_data = m_store / "Data";
    fs::path m_bk = m_dir.path() / "bk";
};

TEST_F(CaseFoldersTest, PrepareMakesTheNextCasesFolders) {
    CaseFolderPaths paths = PrepareCaseFolders(m_db);
    EXPECT_EQ(paths.strHold1Dir, (m_store / "TempImg1").string());
    EXPECT_EQ(paths.strHold2Dir, (m_store / "TempImg2").string());
    EXPECT_EQ(paths.strCaseImageDir, (m_data / "00000001" / "Images").string());
    for (const char* folder :
         {"TempImg1", "TempImg2", "Data/00000001/Images", "Data/00000001/Report"}) {
        EXPECT_TRUE(fs::is_directory(m_store / folder)) << folder;
    }
    PatientRecord r;
    r.nUltraID = 1;
    ASSERT_FALSE(m_db.SavePatient(r));
    EXPECT_EQ(PrepareCaseFolders(m_db).strCaseImageDir, (m_data / "00000002" / "Images").string());
    EXPECT_EQ(CaseFolderPath("00000002"), (m_data / "00000002").string());
}

TEST_F(CaseFoldersTest, BackupIsNamedByDateAndReplacesThatDaysSet) {
    TwoCases();
    fs::create_directory(m_bk);
    std::time_t day = LocalNoon(2014, 3, 7);
    ASSERT_TRUE(BackupCases(m_bk.string(), day));
    EXPECT_EQ(FileTree(m_bk / "Data_2014-03-07"), FileTree(m_data));
    EXPECT_EQ(ReadFile(m_bk / "Patient_2014-03-07.db"), ReadFile(m_dir.path() / "Patient.db"));

    // Later the same day: case 2 is gone, case 1 changed, a third is saved.
    fs::remove_all(m_data / "00000002");
    WriteFile(m_data / "00000001" / "Images" / "07-03-2014-1.jpg", "changed");
    PatientRecord r;
    r.nUltraID = 3;
    ASSERT_FALSE(m_db.SavePatient(r));
    ASSERT_TRUE(BackupCases(m_bk.string(), day + 3600));
    // A snapshot of the store as it is now, never merged with the earlier
    // set: a number given again must not pick up a deleted case's pictures.
    auto set = FileTree(m_bk / "Data_2014-03-07");
    EXPECT_EQ(set, FileTree(m_data));
    EXPECT_EQ(set["00000001/Images/07-03-2014-1.jpg"], "changed");
    EXPECT_EQ(set.count("00000002/Images/07-03-2014-1.jpg"), 0u);
    EXPECT_EQ(ReadFile(m_bk / "Patient_2014-03-07.db"), ReadFile(m_dir.path() / "Patient.db"));

    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 8)));
    EXPECT_TRUE(fs::exists(m_bk / "Patient_2014-03-08.db"));
    EXPECT_TRUE(fs::is_directory(m_bk / "Data_2014-03-08"));
    EXPECT_EQ(ReadFile(m_bk / "Patient_2014-03-07.db"), ReadFile(m_bk / "Patient_2014-03-08.db"));
}

TEST_F(CaseFoldersTest, BackupFailsWithoutADatabase) {
    TwoCases();
    fs::remove(m_dir.path() / "Patient.db");
    EXPECT_FALSE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
}

TEST_F(CaseFoldersTest, RestoreBringsBackTheSetAndKeepsTheStoreAsItWas) {
    TwoCases();
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    auto savedTree = FileTree(m_data);

    // Since the backup: case 1 deleted, case 3 saved with a picture, and a
    // picture for the unsaved case 4.
    ASSERT_FALSE(m_db.DeletePatient("00000001"));
    DeleteCaseFolder("00000001");
    PatientRecord third;
    third.nUltraID = 3;
    ASSERT_FALSE(m_db.SavePatient(third));
    WriteFile(m_data / "00000003" / "Images" / "b.jpg", "b");
    WriteFile(m_data / "00000004" / "Images" / "unsaved.jpg", "u");
    const auto before = FileTree(m_data);
    const std::string database = ReadFile(m_dir.path() / "Patient.db");

    const fs::path keep = m_dir.path() / "BackUp";
    RestoreOutcome outcome = RestoreCases((m_bk / "Patient_2014-03-07.db").string(), keep.string(),
                                          LocalNoon(2026, 1, 2));
    ASSERT_TRUE(outcome.Restored());
    EXPECT_EQ(FileTree(m_data), savedTree);
    EXPECT_EQ(m_db.CountPatients(), 2);
    ASSERT_FALSE(m_db.SelectByUltraID("00000001"));
    EXPECT_EQ(g_PatientList.size(), 1u);
    // Every picture that was there before is kept, beside the database as
    // it was: a set the program can restore again.
    EXPECT_EQ(outcome.strKeptData, (keep / "Data_before_restore_2026-01-02_120000").string());
    EXPECT_EQ(outcome.strKeptDatabase,
              (keep / "Patient_before_restore_2026-01-02_120000.db").string());
    EXPECT_EQ(FileTree(outcome.strKeptData), before);
    EXPECT_EQ(ReadFile(outcome.strKeptDatabase), database);
    EXPECT_EQ(ReadBackupSet(outcome.strKeptDatabase).nCases, 2);
    ASSERT_TRUE(
        RestoreCases(outcome.strKeptDatabase, keep.string(), LocalNoon(2026, 1, 3)).Restored());
    // ... but for the unsaved case's pictures, which belong to no case of it.
    auto cases = before;
    for (const char* entry : {"00000004", "00000004/Images", "00000004/Images/unsaved.jpg"}) {
        cases.erase(entry);
    }
    EXPECT_EQ(FileTree(m_data), cases);
    EXPECT_EQ(m_db.CountPatients(), 2);
    // Nothing of the staging is left beside the database or Data.
    for (const fs::path& folder : {m_dir.path(), m_store}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
}

// The set's own unsaved case was never a case: the unsaved case of the
// store takes its number, so its pictures are not taken along.
TEST_F(CaseFoldersTest, RestoreLeavesTheSetsUnsavedPicturesInTheSet) {
    TwoCases();
    WriteFile(m_data / "00000003" / "Images" / "someone-else.jpg", "x");
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    ASSERT_TRUE(
        RestoreCases((m_bk / "Patient_2014-03-07.db").string(), (m_dir.path() / "BackUp").string())
            .Restored());
    EXPECT_FALSE(fs::exists(m_data / "00000003"));
    EXPECT_TRUE(fs::exists(m_bk / "Data_2014-03-07" / "00000003" / "Images" / "someone-else.jpg"));
}

TEST_F(CaseFoldersTest, RestoreOfAnIncompleteCopyReplacesNothing) {
    TwoCases();
    WriteFile(m_data / "00000002" / "Images" / "big.bmp", std::string(2 << 20, 'b'));
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    ASSERT_FALSE(m_db.DeletePatient("00000001"));
    DeleteCaseFolder("00000001");
    const auto tree = FileTree(m_data);
    const fs::path keep = m_dir.path() / "BackUp";

    RestoreOutcome outcome;
    {
        testsupport::FileSizeLimit limit(1 << 20);
        outcome = RestoreCases((m_bk / "Patient_2014-03-07.db").string(), keep.string());
    }
    EXPECT_EQ(outcome.refusal, RestoreRefusal::CopyIncomplete);
    EXPECT_EQ(outcome.nFilesNotCopied, 1);
    EXPECT_EQ(m_db.CountPatients(), 1);
    EXPECT_EQ(FileTree(m_data), tree);
    EXPECT_TRUE(fs::is_empty(keep));
    for (const auto& entry : fs::directory_iterator(m_store)) {
        EXPECT_EQ(entry.path().filename().string().find(".Data"), std::string::npos);
    }
}

TEST_F(CaseFoldersTest, RestoreThatCannotReplaceTheDatabaseKeepsTheOldCases) {
    TwoCases();
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    WriteFile(m_data / "00000009" / "Images" / "new.jpg", "new");
    auto tree = FileTree(m_data);
    // A database that cannot be replaced: a folder stands in its place.
    fs::remove(m_dir.path() / "Patient.db");
    WriteFile(m_dir.path() / "Patient.db" / "keep", "k");

    EXPECT_FALSE(
        RestoreCases((m_bk / "Patient_2014-03-07.db").string(), (m_dir.path() / "BackUp").string())
            .Restored());
    EXPECT_EQ(FileTree(m_data), tree);
    for (const auto& entry : fs::directory_iterator(m_store)) {
        EXPECT_EQ(entry.path().filename().string().find(".Data"), std::string::npos);
    }
}

TEST_F(CaseFoldersTest, RestoreRefusesWhatIsNoWholeSetAndSaysWhy) {
    TwoCases();
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    WriteFile(m_bk / "Patient_junk.db", "this is no database");
    fs::create_directory(m_bk / "Data_junk");
    fs::create_directory(m_bk / "Data_2014-03-09");
    fs::copy_file(m_bk / "Patient_2014-03-07.db", m_bk / "x.db");
    fs::copy_file(m_bk / "Patient_2014-03-07.db", m_bk / "Patient_2014-03-08.db");
    ASSERT_FALSE(m_db.DeletePatient("00000002"));
    auto tree = FileTree(m_data);
    std::string database = ReadFile(m_dir.path() / "Patient.db");

    const struct {
        const char* file;
        RestoreRefusal refusal;
    } kCases[] = {
        {"Patient_2014-03-08.db", RestoreRefusal::DataMissing},  // no Data_2014-03-08
        {"x.db", RestoreRefusal::NotASet},                       // not named as a set
        {"Patient_junk.db", RestoreRefusal::NotADatabase},       // Data_ present, no database
        {"Patient_2014-03-09.db", RestoreRefusal::NotADatabase}, // Data_ present, file missing
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ReadBackupSet((m_bk / c.file).string()).refusal, c.refusal) << c.file;
        EXPECT_EQ(
            RestoreCases((m_bk / c.file).string(), (m_dir.path() / "BackUp").string()).refusal,
            c.refusal)
            << c.file;
        EXPECT_EQ(FileTree(m_data), tree) << c.file;
        EXPECT_EQ(ReadFile(m_dir.path() / "Patient.db"), database) << c.file;
    }
    const BackupSet good = ReadBackupSet((m_bk / "Patient_2014-03-07.db").string());
    EXPECT_EQ(good.refusal, RestoreRefusal::None);
    EXPECT_EQ(good.strName, "2014-03-07");
    EXPECT_EQ(good.nCases, 2);
}

TEST_F(CaseFoldersTest, RestoreRefusesASetInsideTheStoresData) {
    TwoCases();
    fs::path inside = m_data / "00000002";
    // Backing up into the store's own Data cannot copy the tree into itself.
    EXPECT_FALSE(BackupCases(inside.string(), LocalNoon(2014, 3, 7)));
    WriteFile(inside / "Data_2014-03-07" / "00000001" / "a.jpg", "a");
    fs::copy_file(m_dir.path() / "Patient.db", inside / "Patient_2014-03-07.db");
    auto tree = FileTree(m_data);
    EXPECT_EQ(RestoreCases((inside / "Patient_2014-03-07.db").string(),
                           (m_dir.path() / "BackUp").string())
                  .refusal,
              RestoreRefusal::InsideStore);
    EXPECT_EQ(FileTree(m_data), tree);
}

// A set made before the patient ID existed is brought to the current
// columns: its cases are listed and a new case saves.
TEST_F(CaseFoldersTest, RestoreOfAnOlderSetGivesTheCurrentColumns) {
    fs::create_directories(m_bk / "Data_2010-01-01" / "00000001" / "Images");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_bk / "Patient_2010-01-01.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "create table PatientUsers (UltraID integer primary key "
                               "autoincrement,PatientAge integer,WardID text,AreaID text,BedID "
                               "text,PatientName text,PatientSex text,CheckPos text,CheckDate "
                               "datetime,DiagDoctor text,UltraSeen text,DiagResult text,IolCalL "
                               "real,IolCalR real,RepType text,ImgPath0 text,ImgPath1 text,"
                               "ImgPath2 text,ImgPath3 text,ImgPath4 text,ImgPath5 text);"
                               "insert into PatientUsers (UltraID,PatientName) values (1,'OLD');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(
        RestoreCases((m_bk / "Patient_2010-01-01.db").string(), (m_dir.path() / "BackUp").string())
            .Restored());
    ASSERT_FALSE(m_db.SelectAll());
    ASSERT_EQ(g_PatientList.size(), 1u);
    EXPECT_EQ(g_PatientList[0].strPatientName, "OLD");
    PatientRecord next;
    next.nUltraID = 2;
    next.strID = "P-2";
    EXPECT_FALSE(m_db.SavePatient(next));
}

TEST_F(CaseFoldersTest, EmptyStoreKeepsDataAndDeletingOneCaseTouchesNoOther) {
    TwoCases();
    WriteFile(m_data / "00000012" / "Images" / "a.jpg", "a");
    fs::create_directories(m_data / "00000012" / "Report");
    auto before = FileTree(m_data);

    DeleteCaseFolder("00000012");
    EXPECT_FALSE(fs::exists(m_data / "00000012"));
    auto after = FileTree(m_data);
    for (auto it = before.begin(); it != before.end();) {
        it = it->first.rfind("00000012", 0) == 0 ? before.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, before);

    for (const char* notACase : {"", "..", "../store", "00000001/Images", "*"}) {
        DeleteCaseFolder(notACase);
    }
    EXPECT_EQ(FileTree(m_data), after);

    EmptyCaseStore();
    EXPECT_TRUE(fs::is_directory(m_data));
    EXPECT_TRUE(fs::is_empty(m_data));
}

TEST_F(CaseFoldersTest, DeletingContentsNeverFollowsLinks) {
    WriteFile(m_dir.path() / "outside" / "keep.txt", "keep");
    WriteFile(m_data / "00000001" / "a.jpg", "a");
    fs::create_directory_symlink(m_dir.path() / "outside", m_data / "00000001" / "link");
    EmptyCaseStore();
    EXPECT_TRUE(fs::is_empty(m_data));
    EXPECT_EQ(ReadFile(m_dir.path() / "outside" / "keep.txt"), "keep");
}

TEST_F(CaseFoldersTest, CopyFolderMergesAndRefusesToCopyIntoItself) {
    WriteFile(m_store / "src" / "a.txt", "new a");
    WriteFile(m_store / "src" / "sub" / "b.txt", "b");
    WriteFile(m_store / "dst" / "a.txt", "old a");
    WriteFile(m_store / "dst" / "c.txt", "c");
    EXPECT_TRUE(CopyFolder((m_store / "src").string(), (m_store / "dst").string()));
    EXPECT_EQ(FileTree(m_store / "dst"),
              (std::map<std::string, std::string>{
                  {"a.txt", "new a"}, {"c.txt", "c"}, {"sub", "<dir>"}, {"sub/b.txt", "b"}}));
    EXPECT_TRUE(CopyFolder((m_store / "missing").string(), (m_store / "dst2").string()));
    EXPECT_TRUE(fs::is_directory(m_store / "dst2"));
    EXPECT_FALSE(CopyFolder((m_store / "src").string(), (m_store / "src" / "sub" / "x").string()));
    EXPECT_FALSE(fs::exists(m_store / "src" / "sub" / "x"));
    EXPECT_FALSE(CopyFolder((m_store / "src").string(), (m_store / "no" / "such").string()));
}

} // namespace
