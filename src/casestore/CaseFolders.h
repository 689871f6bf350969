#pragma once
// The file side of the case store: the case folders below the storage folder
// (theApp.m_strStoreDir), backup sets and restore. UI thread only. Folder
// creation failures are ignored (later writes into the folder fail instead);
// the operations that report a result return true on success.

#include <ctime>
#include <string>

class CPatientDB;
struct PatientRecord;

// The program folder's "BackUp" folder, set by every CPatientDB construction;
// where the backup and restore dialogs start.
extern std::string g_strBackupDir;

// The folders the report view works in.
struct CaseFolderPaths {
    std::string strHold1Dir;     // <store>/TempImg1
    std::string strHold2Dir;     // <store>/TempImg2
    std::string strCaseImageDir; // <store>/Data/<next case number>/Images
};

// Recomputes the next case number through `db` (g_strCurrentCase) and makes
// sure the holding areas, Data, the next case's folder and its Report and
// Images folders exist. Returns the paths the report view takes over.
CaseFolderPaths PrepareCaseFolders(CPatientDB& db);

// <store>/Data/<case number>.
std::string CaseFolderPath(const std::string& caseNumber);

// Copies the tree below `source` into `destination` (made one level deep when
// missing), replacing files of the same name and keeping others. A missing
// source copies nothing and succeeds. Fails when the destination cannot be
// made, when it lies inside the source, or when any copy inside failed (the
// others are still made).
bool CopyFolder(const std::string& source, const std::string& destination);

// Removes everything inside `folder` but the entry named `keep` (none when
// empty) and keeps the folder. Symbolic links are removed as links; what
// they point to is never touched. Errors are ignored.
void DeleteFolderContents(const std::string& folder, const std::string& keep = {});

// Writes the backup set of the local date of `now` into `folder`:
// Data_YYYY-MM-DD (a copy of <store>/Data) and Patient_YYYY-MM-DD.db (a copy
// of the database), replacing a set made earlier that day as a whole: a set
// is a snapshot of the store, never merged with an older one. True when both were copied
// completely; on failure the earlier set stays as it was. A backup cut short by a crash leaves
// either the earlier set or a set without its database file, which no restore accepts.
bool BackupCases(const std::string& folder, std::time_t now = std::time(nullptr));

// Why a restore changed nothing.
enum class RestoreRefusal {
    None,
    NotASet,        // the name is not Patient_<name>.db
    DataMissing,    // no Data_<name> folder beside the file
    NotADatabase,   // the file is no case database
    InsideStore,    // the set lies in the store's Data (or holds it)
    CopyIncomplete, // some of the set's files could not be copied
    CannotKeep,     // the store's database could not be kept first
    CannotReplace,  // the store could not be replaced
};

// A backup set as the question before a restore names it.
struct BackupSet {
    std::string strName;     // what follows "Patient_" in the file name
    std::string strDataPath; // the Data_ folder beside the file
    int nCases = -1;
    RestoreRefusal refusal = RestoreRefusal::None;
};
// Looks at the set whose database file is `backupFile` without changing
// anything: refusal is None when a restore may take it.
BackupSet ReadBackupSet(const std::string& backupFile);

struct RestoreOutcome {
    RestoreRefusal refusal = RestoreRefusal::None;
    // With CopyIncomplete: the set's files that could not be copied.
    int nFilesNotCopied = 0;
    // Where the store as it was is kept, once restored: the database copy
    // and the case folders, a set that can itself be restored.
    std::string strKeptDatabase;
    std::string strKeptData;
    bool Restored() const { return refusal == RestoreRefusal::None; }
};

// Restores the backup set whose database file is `backupFile`
// (.../Patient_<name>.db, with Data_<name> beside it): the store's Data
// folder and the database are both replaced by the set's, or neither is.
// The store as it was is kept in `keepFolder` as
// Patient_before_restore_<date>_<time>.db and Data_before_restore_<date>_<time>
// (local time of `now`), so nothing saved since the backup is lost. Only a
// whole copy of the set replaces anything. The restored database is brought
// to the current columns; the set's own unsaved case (the folder of the
// number after its highest) is not taken, since it belongs to no case.
// A restore cut short by a crash is finished or undone by the next one, or
// at start-up by FinishInterruptedRestore.
RestoreOutcome RestoreCases(const std::string& backupFile, const std::string& keepFolder,
                            std::time_t now = std::time(nullptr));

// Moves the files directly in `from` into `to` (made when missing) under
// their own names, or a free "<stem>-<n><ext>" when the name is taken:
// nothing is replaced. Files still being written (".part") stay. Returns how
// many files could not move.
int MovePictures(const std::string& from, const std::string& to);

// Moves the files below `from` into the same places below `to` (made when
// missing), never replacing a file: one whose name is taken, one still
// being written (".part") and one that cannot move stay. Folders left empty
// go. Returns how many files stayed.
int MergeFolderTree(const std::string& from, const std::string& to);

// Case folders holding at least one file in <store>/Data.
int CountCaseFolders(const std::string& store);

struct StoreMoveOutcome {
    int nFolders = 0;   // case folders looked at
    int nFilesLeft = 0; // files that stayed in the old store
};
// Moves the case folders of `fromStore`'s Data into `toStore`'s Data: a
// folder whose number is not there moves whole; otherwise its files join the
// folder there. Nothing is replaced: a file whose name is taken stays where
// it is, as does one that cannot move. Across file systems each file is
// copied whole and flushed before its source goes.
StoreMoveOutcome MoveCaseFolders(const std::string& fromStore, const std::string& toStore);

// The folder of a saved case's pictures: <store>/Data/<number>/Images, or,
// when the case has no folder in the store (the storage folder changed and
// its cases stayed behind), the folder its stored pictures lie in.
std::string SavedCaseImageFolder(const PatientRecord& record);

// <store>/Incoming: where pictures for the unsaved case wait while the store
// changes under it. Nothing that changes the store touches it.
std::string ArrivalFolder();

// Settles a restore that a crash interrupted (its journal is in the program
// folder): a restore whose copies were whole is finished, any other is
// undone, so the store holds either the old cases or the set's, never a mix.
// Call before anything opens the database or the case folders. True when it
// finished one.
bool FinishInterruptedRestore();

// Removes <store>/Data/<caseNumber> with everything in it. Does nothing for an
// empty text or one that is not a plain case number (digits only).
void DeleteCaseFolder(const std::string& caseNumber);

// Empties <store>/Data but for the case folder named `keep` (none when
// empty); the Data folder itself stays.
void EmptyCaseStore(const std::string& keep = {});
