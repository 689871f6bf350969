#include "casestore/CaseFolders.h"

#include "app/QuarnApp.h"
#include "casestore/PatientDB.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string g_strBackupDir;

namespace {

fs::path StoreDir() {
    return fs::path(theApp.m_strStoreDir);
}
fs::path DataDir() {
    return StoreDir() / "Data";
}
fs::path DatabasePath() {
    return fs::path(theApp.m_strAppDir) / "Patient.db";
}

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directory(folder, ec);
}

// Absolute, symlink-resolved form without a trailing separator, for
// comparing where two folders lie.
std::string Resolved(const fs::path& path) {
    std::error_code ec;
    std::string text = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    std::string in = Resolved(inner) + "/";
    std::string out = Resolved(outer) + "/";
    return in.compare(0, out.size(), out) == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyBytes(int in, int out) {
    std::array<char, 1 << 16> buf;
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
            return false;
        }
    }
}

// Copies `source` into a new temporary file in the folder of `target`,
// flushed to disk, so that renaming it over `target` later is one atomic
// step. Returns the temporary file's path, or empty on failure.
std::string StageCopy(const fs::path& source, const fs::path& target) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return {};
    }
    std::string staged =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int out = mkostemp(staged.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return {};
    }
    struct stat st {};
    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = fchmod(out, mode) == 0 && CopyBytes(in, out) && fsync(out) == 0;
    close(in);
    ok = close(out) == 0 && ok;
    if (!ok) {
        unlink(staged.c_str());
        return {};
    }
    return staged;
}

// Renames a staged copy over `target` and makes the rename itself durable.
bool CommitStaged(const std::string& staged, const fs::path& target) {
    if (rename(staged.c_str(), target.c_str()) != 0) {
        unlink(staged.c_str());
        return false;
    }
    int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool ReplaceFile(const fs::path& source, const fs::path& target) {
    std::string staged = StageCopy(source, target);
    return !staged.empty() && CommitStaged(staged, target);
}

bool IsSqliteFile(const fs::path& path) {
    static constexpr char kMagic[] = "SQLite format 3";
    char head[sizeof kMagic] = {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0;
}

std::string LocalDate(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The Data_ folder of a backup set named by its database file: the name
// ends in "Patient_" + ten date characters + ".db", and the folder beside it
// replaces "Patient_" by "Data_". Empty when the name is too short to hold
// them.
fs::path BackupDataFolder(const fs::path& backupFile) {
    std::string name = backupFile.filename().string();
    static constexpr size_t kSuffix = 3;  // ".db"
    static constexpr size_t kDate = 10;   // YYYY-MM-DD
    static constexpr size_t kPrefix = 18; // "Patient_" + date
    if (name.size() < kSuffix + kPrefix || name.compare(name.size() - kSuffix, kSuffix, ".db")) {
        return {};
    }
    std::string stem = name.substr(0, name.size() - kSuffix);
    std::string date = stem.substr(stem.size() - kDate);
    return backupFile.parent_path() / (stem.substr(0, stem.size() - kPrefix) + "Data_" + date);
}

} // namespace

CaseFolderPaths PrepareCaseFolders(CPatientDB& db) {
    CaseFolderPaths paths;
    paths.strHold1Dir = (StoreDir() / "TempImg1").string();
    paths.strHold2Dir = (StoreDir() / "TempImg2").string();
    MakeFolder(paths.strHold1Dir);
    MakeFolder(paths.strHold2Dir);
    MakeFolder(DataDir());
    db.QueryMaxUltraID();
    fs::path caseFolder = DataDir() / g_strCurrentCase;
    MakeFolder(caseFolder);
    MakeFolder(caseFolder / "Report");
    paths.strCaseImageDir = (caseFolder / "Images").string();
    MakeFolder(paths.strCaseImageDir);
    return paths;
}

std::string CaseFolderPath(const std::string& caseNumber) {
    return (DataDir() / caseNumber).string();
}

namespace {

// Regular files below `folder` (links to files count), for the copies that
// cannot even start because their folder could not be made.
int CountFiles(const fs::path& folder) {
    int count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (fs::is_regular_file(it->status(typeEc))) {
            ++count;
        }
    }
    return count;
}

// CopyFolder's work: adds every file that could not be copied to `failed`.
// False when the destination cannot be made (or lies inside the source).
bool CopyTree(const fs::path& source, const fs::path& destination, int& failed) {
    std::error_code ec;
    if (IsWithin(destination, source)) {
        return false;
    }
    if (!fs::is_directory(destination, ec) && !fs::create_directory(destination, ec)) {
        failed += CountFiles(source);
        return false;
    }
    if (!fs::exists(source, ec)) {
        return true;
    }
    fs::directory_iterator it(source, ec);
    if (ec) {
        ++failed;
        return true;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& from = it->path();
        fs::path to = destination / from.filename();
        fs::file_status own = it->symlink_status(ec);
        if (fs::is_directory(own)) {
            CopyTree(from, to, failed);
        } else if (fs::is_regular_file(it->status(ec))) {
            // A link to a file is copied as that file; a link to a folder is
            // not followed, so a link cycle cannot recurse for ever.
            std::error_code copyEc;
            if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, copyEc)) {
                ++failed;
            }
        }
    }
    if (ec) {
        ++failed;
    }
    return true;
}

// A new, empty folder beside `folder` named after it, or empty.
fs::path MakeFolderBeside(const fs::path& folder, const char* purpose) {
    std::string pattern =
        (folder.parent_path() / ("." + folder.filename().string() + "." + purpose + ".XXXXXX"))
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

} // namespace

bool CopyFolder(const std::string& source, const std::string& destination) {
    int failed = 0;
    return CopyTree(source, destination, failed) && failed == 0;
}

void DeleteFolderContents(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
        fs::remove_all(entry, ec);
    }
}

bool BackupCases(const std::string& folder, std::time_t now) {
    std::string date = LocalDate(now);
    bool treeOk = CopyFolder(DataDir().string(), (fs::path(folder) / ("Data_" + date)).string());
    bool databaseOk = ReplaceFile(DatabasePath(), fs::path(folder) / ("Patient_" + date + ".db"));
    return databaseOk && treeOk;
}

bool RestoreCases(const std::string& backupFile, int* filesNotCopied) {
    if (filesNotCopied) {
        *filesNotCopied = 0;
    }
    fs::path setData = BackupDataFolder(backupFile);
    std::error_code ec;
    if (setData.empty() || !fs::is_directory(setData, ec) || !IsSqliteFile(backupFile)) {
        return false;
    }
    // Replacing Data must not destroy the set being restored, nor may the
    // copy run into itself.
    const fs::path data = DataDir();
    if (IsWithin(setData, data) || IsWithin(data, setData)) {
        return false;
    }
    fs::path database = DatabasePath();
    std::string staged = StageCopy(backupFile, database);
    if (staged.empty()) {
        return false;
    }
    // The set's tree is copied beside Data first; the old tree and database
    // are given up only once both replacements are ready, and the three
    // renames are undone if one fails, so the store never holds the set's
    // cases beside the old database or the other way round.
    const fs::path incoming = MakeFolderBeside(data, "restore");
    if (incoming.empty()) {
        unlink(staged.c_str());
        return false;
    }
    int failed = 0;
    CopyTree(setData, incoming, failed);
    const bool hadData = fs::exists(fs::symlink_status(data, ec));
    fs::path outgoing;
    if (hadData) {
        outgoing = MakeFolderBeside(data, "old");
        if (outgoing.empty() || rename(data.c_str(), (outgoing / "Data").c_str()) != 0) {
            fs::remove_all(incoming, ec);
            if (!outgoing.empty()) {
                fs::remove_all(outgoing, ec);
            }
            unlink(staged.c_str());
            return false;
        }
    }
    auto putBack = [&] {
        if (hadData) {
            rename((outgoing / "Data").c_str(), data.c_str());
            fs::remove_all(outgoing, ec);
        }
    };
    if (rename(incoming.c_str(), data.c_str()) != 0) {
        putBack();
        fs::remove_all(incoming, ec);
        unlink(staged.c_str());
        return false;
    }
    // A journal left by a crash belongs to the file being replaced; the engine
    // would otherwise roll it into the restored one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::remove(database.string() + suffix, ec);
    }
    if (!CommitStaged(staged, database)) {
        fs::remove_all(data, ec);
        putBack();
        return false;
    }
    if (hadData) {
        fs::remove_all(outgoing, ec);
    }
    if (filesNotCopied) {
        *filesNotCopied = failed;
    }
    return true;
}

void DeleteCaseFolder(const std::string& caseNumber) {
    if (caseNumber.empty() || !std::all_of(caseNumber.begin(), caseNumber.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
        return;
    }
    std::error_code ec;
    fs::remove_all(DataDir() / caseNumber, ec);
}

void EmptyCaseStore() {
    DeleteFolderContents(DataDir().string());
}
