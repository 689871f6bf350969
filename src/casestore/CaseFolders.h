#pragma once
// The file side of the case store: the case folders below the storage folder
// (theApp.m_strStoreDir), backup sets and restore. UI thread only. Folder
// creation failures are ignored (later writes into the folder fail instead);
// the operations that report a result return true on success.

#include <ctime>
#include <string>

class CPatientDB;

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

// Restores the backup set whose database file is `backupFile`
// (.../Patient_YYYY-MM-DD.db, with Data_YYYY-MM-DD beside it): the store's
// Data folder and the database are both replaced by the set's, or neither
// is. True when they were; `filesNotCopied` (when given) then counts the
// set's files that could not be copied into the new Data folder, which the
// caller must tell the user. False when nothing was changed: the set's Data_
// folder is missing, the file is no SQLite database, or the store could not
// be replaced.
// A restore cut short by a crash is finished or undone by the next one, or
// at start-up by FinishInterruptedRestore.
bool RestoreCases(const std::string& backupFile, int* filesNotCopied = nullptr);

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
