#pragma once
// The texts of the A-scan and IOL tables as the forms show and the reports
// print them: header cells, value formats, the IOL summary line and the
// language keys of eye sides and eye types. Pure functions, any thread;
// texts are UTF-8.

#include "biometry/BiometryRecord.h"

#include <string>
#include <vector>

// Rows and columns of the two tables.
constexpr int kAScanRows = 13;
constexpr int kAScanColumns = 5;
constexpr int kIolRows = 12;
constexpr int kIolColumns = 4;
// The IOL row shown in bold: the middle one of the nine power rows.
constexpr int kIolBoldRow = 7;

// Cell texts of a table, row by row.
using TableCells = std::vector<std::vector<std::string>>;

// The summary line of an IOL table without data.
extern const char* const kIolSummaryPlaceholder;

// A value cell: "%.2f".
std::string FormatBiometryValue(float value);

// An A-scan table with its headers and empty value cells.
TableCells EmptyAScanCells();
// The A-scan table of a record: rows 1 to 12 are the record's twelve rows,
// columns 1 to 4 its AC, LENS, VITR and AL values.
TableCells AScanCells(const AScanRecord& record);

// An IOL table without data: "SRK-II" and "SRK-T" over the two column
// pairs, "A:" under them, the column captions and empty power rows. Cells
// (r, 1) and (r, 3) of rows 0 and 1 are covered by the merged cells to their
// left and stay empty.
TableCells EmptyIolCells();
// The IOL table of a record: formula names, lens constants ("ACD:%.2f" or
// "A:%.2f"), the captions and the nine power rows.
TableCells IolCells(const IolRecord& record);
// "AL:%.2f,AC:%.2f,K1:%.2f,K2:%.2f,DR:%.2f".
std::string IolSummaryText(const IolRecord& record);

// Language key (section "105") of the eye-side name of an eye state: "11_0",
// "11_1", "11_2" for 0, 1, 2; null for any other state.
const char* EyeSideKey(int eyeState);
// Language key of an eye-type index: 0-3 "12_0" to "12_3", 4-6 "11_0" to
// "11_2"; null for -1 and for any index outside 0-6, which shows no name.
const char* EyeTypeKey(int eyeType);
