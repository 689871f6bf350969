#include "casestore/CaseFolders.h"

#include "app/QuarnApp.h"
#include "app/SafeFile.h"
#include "casestore/CaseQuery.h"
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
#include <vector>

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

// Makes what was written below `path` durable: the file system holding it is
// flushed as a whole, cheaper than syncing every file of a copied tree.
void SyncFileSystem(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// Copies `source` into the open file `out`, flushed to disk, with the
// permissions of `modeFrom` (0644 when it does not exist). Closes `out`.
bool CopyIntoFile(const fs::path& source, int out, const fs::path& modeFrom) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    mode_t mode = stat(modeFrom.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = in >= 0 && fchmod(out, mode) == 0 && CopyBytes(in, out) && fsync(out) == 0;
    if (in >= 0) {
        close(in);
    }
    return close(out) == 0 && ok;
}

// Renames a staged copy over `target` and makes the rename itself durable.
bool CommitStaged(const std::string& staged, const fs::path& target) {
    if (rename(staged.c_str(), target.c_str()) != 0) {
        unlink(staged.c_str());
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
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

} // namespace

bool CopyFolder(const std::string& source, const std::string& destination) {
    int failed = 0;
    return CopyTree(source, destination, failed) && failed == 0;
}

void DeleteFolderContents(const std::string& folder, const std::string& keep) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (keep.empty() || it->path().filename() != keep) {
            entries.push_back(it->path());
        }
    }
    for (const auto& entry : entries) {
        fs::remove_all(entry, ec);
    }
}

bool BackupCases(const std::string& folder, std::time_t now) {
    // The new set is made under names the restore never offers and takes the
    // set's names only once it is whole. While the names change hands the
    // set has no database file, so an interrupted backup leaves an
    // unfinished set that cannot be picked, never a database beside another
    // day's folder.
    const std::string date = LocalDateText(now);
    const fs::path dir(folder);
    const fs::path setData = dir / ("Data_" + date);
    const fs::path setDatabase = dir / ("Patient_" + date + ".db");
    const fs::path partial = dir / (".Data_" + date + ".partial");
    const fs::path oldData = dir / (".Data_" + date + ".old");
    const fs::path oldDatabase = dir / (".Patient_" + date + ".db.old");
    const std::string staged = (dir / (".Patient_" + date + ".db.partial")).string();
    std::error_code ec;
    for (const fs::path& leftover : {partial, oldData, oldDatabase, fs::path(staged)}) {
        fs::remove_all(leftover, ec);
    }
    int failed = 0;
    const bool ok = CopyTree(DataDir(), partial, failed) && failed == 0;
    int out = ok ? open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (out < 0 || !CopyIntoFile(DatabasePath(), out, setDatabase)) {
        fs::remove_all(partial, ec);
        unlink(staged.c_str());
        return false;
    }
    SyncFileSystem(dir);

    const bool hadDatabase = Exists(setDatabase);
    const bool hadData = Exists(setData);
    auto putBack = [&] {
        if (hadData && !Exists(setData)) {
            rename(oldData.c_str(), setData.c_str());
        }
        if (hadDatabase) {
            rename(oldDatabase.c_str(), setDatabase.c_str());
        }
        fs::remove_all(partial, ec);
        unlink(staged.c_str());
    };
    if ((hadDatabase && rename(setDatabase.c_str(), oldDatabase.c_str()) != 0) ||
        (hadData && rename(setData.c_str(), oldData.c_str()) != 0)) {
        putBack();
        return false;
    }
    if (rename(partial.c_str(), setData.c_str()) != 0) {
        putBack();
        return false;
    }
    if (!CommitStaged(staged, setDatabase)) {
        fs::remove_all(setData, ec);
        putBack();
        return false;
    }
    fs::remove_all(oldData, ec);
    fs::remove(oldDatabase, ec);
    return true;
}

namespace {

// A restore replaces two things that cannot change in one step: the store's
// Data folder and the program folder's database. Its journal, Restore.journal
// in the program folder, names every piece; the phase decides what the next
// start does with a restore that was cut short. While the set is copied
// ("copying") the store is untouched and the copies are thrown away; once
// both copies are whole ("replacing") the swap is finished. Each step of
// either direction can be repeated, so a crash during the repair is repaired
// the same way.
struct RestoreJournal {
    std::string strPhase;
    fs::path incoming; // the set's tree, copied beside Data
    fs::path outgoing; // the store's tree while it is being replaced
    fs::path staged;   // the set's database, copied beside Patient.db
    fs::path data;
    fs::path database;
};

constexpr const char* kCopying = "copying";
constexpr const char* kReplacing = "replacing";

fs::path JournalPath() {
    return fs::path(theApp.m_strAppDir) / "Restore.journal";
}

// Writes the journal durably in one step (temporary file, fsync, rename).
bool WriteJournal(const RestoreJournal& journal) {
    const std::string text = journal.strPhase + "\n" + journal.incoming.string() + "\n" +
                             journal.outgoing.string() + "\n" + journal.staged.string() + "\n" +
                             journal.data.string() + "\n" + journal.database.string() + "\n";
    return WriteFileAtomically(JournalPath().string(), text);
}

bool ReadJournal(RestoreJournal& journal) {
    int fd = open(JournalPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string text;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0) {
        text.append(buf.data(), static_cast<size_t>(n));
    }
    close(fd);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() != 6 || (lines[0] != kCopying && lines[0] != kReplacing)) {
        return false;
    }
    journal = {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]};
    return std::all_of(lines.begin() + 1, lines.end(),
                       [](const std::string& line) { return fs::path(line).is_absolute(); });
}

void RemoveJournal() {
    const fs::path journal = JournalPath();
    unlink(journal.c_str());
    SyncFolder(journal.parent_path());
}

// Puts the store's tree back and throws the set's copies away.
bool RollBack(RestoreJournal& journal) {
    std::error_code ec;
    if (Exists(journal.outgoing)) {
        if (Exists(journal.data) && rename(journal.data.c_str(), journal.incoming.c_str()) != 0) {
            return false;
        }
        if (rename(journal.outgoing.c_str(), journal.data.c_str()) != 0) {
            return false;
        }
    }
    // Only whole copies may be finished: before they shrink, the journal
    // stops naming them as such.
    journal.strPhase = kCopying;
    if (!WriteJournal(journal)) {
        return false;
    }
    fs::remove_all(journal.incoming, ec);
    unlink(journal.staged.c_str());
    RemoveJournal();
    return true;
}

// Puts the set's tree and database in place of the store's. True when the
// store holds the set; on a failure the old store is put back.
bool RollForward(RestoreJournal& journal) {
    if (Exists(journal.incoming)) {
        if (!Exists(journal.outgoing)) {
            // An empty Data stands in for a missing one, so that a rollback
            // always finds the store's tree in `outgoing`.
            mkdir(journal.data.c_str(), 0755);
            if (rename(journal.data.c_str(), journal.outgoing.c_str()) != 0) {
                RollBack(journal);
                return false;
            }
        }
        if (rename(journal.incoming.c_str(), journal.data.c_str()) != 0) {
            RollBack(journal);
            return false;
        }
    }
    if (Exists(journal.staged)) {
        if (rename(journal.staged.c_str(), journal.database.c_str()) != 0) {
            RollBack(journal);
            return false;
        }
    }
    // A journal left by a crash belongs to the file that was replaced; the
    // engine would otherwise roll it into the restored one.
    std::error_code ec;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::remove(journal.database.string() + suffix, ec);
    }
    SyncFileSystem(journal.data.parent_path());
    SyncFolder(journal.database.parent_path());
    fs::remove_all(journal.outgoing, ec);
    RemoveJournal();
    return true;
}

} // namespace

bool FinishInterruptedRestore() {
    RestoreJournal journal;
    if (!ReadJournal(journal)) {
        return false;
    }
    return journal.strPhase == kReplacing ? RollForward(journal) : (RollBack(journal), false);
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
    FinishInterruptedRestore();
    const fs::path database = fs::absolute(DatabasePath(), ec);
    const fs::path absData = fs::absolute(data, ec);
    RestoreJournal journal{kCopying,
                           absData.parent_path() / ".Data.restore",
                           absData.parent_path() / ".Data.old",
                           database.parent_path() / ".Patient.db.restore",
                           absData,
                           database};
    for (const fs::path& leftover : {journal.incoming, journal.outgoing, journal.staged}) {
        fs::remove_all(leftover, ec);
    }
    if (!WriteJournal(journal)) {
        return false;
    }
    int failed = 0;
    int staged = open(journal.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (staged < 0 || !CopyIntoFile(backupFile, staged, database) ||
        mkdir(journal.incoming.c_str(), 0755) != 0) {
        RollBack(journal);
        return false;
    }
    CopyTree(setData, journal.incoming, failed);
    SyncFileSystem(journal.incoming);
    journal.strPhase = kReplacing;
    if (!WriteJournal(journal)) {
        RollBack(journal);
        return false;
    }
    if (!RollForward(journal)) {
        return false;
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

void EmptyCaseStore(const std::string& keep) {
    DeleteFolderContents(DataDir().string(), keep);
}
