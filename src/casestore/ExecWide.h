#pragma once
// The one boundary to the SQLite engine. Statement text is UTF-8 in the
// program and is handed to the engine as UTF-16 (sqlite3_prepare16_v2), the
// way the database has always been driven, so a file made by the Windows
// workstation and one made here are interchangeable. Callers own the
// connection; these calls neither cache nor keep it.

#include "casestore/SqlClause.h"

#include <string>
#include <vector>

struct sqlite3;

// Called once per result row with the column count, the column values as
// UTF-8 (nullptr for NULL) and the column names. Non-zero stops the run.
using ExecRowHandler = int (*)(void* arg, int columnCount, const char* const* values,
                               const char* const* names);

// The collation every connection opened here knows: texts compared code
// unit by code unit (COLLATE CODEUNITS).
constexpr const char* kCodeUnitCollation = "CODEUNITS";

// Opens (creating when missing) the database at a UTF-8 path through
// sqlite3_open16. Returns nullptr on failure; close with CloseDatabase.
sqlite3* OpenDatabase(const std::string& path);
void CloseDatabase(sqlite3* db);

// Runs every statement of `sql` in turn: each is prepared from UTF-16, takes
// as many of `values` as it has placeholders (in order), and is stepped row by
// row. Without a handler rows are dropped. Returns 0 on success, else the
// engine's error code; SQLITE_RANGE when the values do not match the
// placeholders, SQLITE_ABORT when the handler stopped the run.
int ExecWide(sqlite3* db, const std::string& sql, ExecRowHandler handler = nullptr,
             void* arg = nullptr, const std::vector<SqlValue>& values = {});
