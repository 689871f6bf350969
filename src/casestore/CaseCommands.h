#pragma once
// The management view's commands that change the store: the database side
// first, the folders only when the database took the change. UI thread
// only.

#include <ctime>
#include <string>

class CPatientDB;

// Deletes one case (case number text): its rows, then its folder. When the
// database refuses, rows and folder stay and false is returned. The next
// case number stays as it was: a number is never given twice.
bool DeleteCase(CPatientDB& db, const std::string& caseNumber);

// Empties the three tables, lets numbering start again and empties the Data
// folder but for the pictures already taken for the unsaved case, which
// move into the folder of its new number (00000001). When the database
// refuses, nothing is removed and false is returned.
bool EmptyCases(CPatientDB& db);

// Moves what <store>/Data/<from> holds into <store>/Data/<to>, never
// replacing a file there; a file that cannot move stays where it was. The
// source folder goes when it is left empty.
void MoveCaseFolderContents(const std::string& from, const std::string& to);
