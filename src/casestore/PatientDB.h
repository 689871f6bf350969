#pragma once
// Access to the case database Patient.db in the program folder. UI thread
// only. Every operation opens the file, runs its statements and closes it
// again; no connection outlives a call. Operations return a failure flag
// (true = failed) unless stated otherwise; failures show no message.

#include "casestore/PatientRecord.h"
#include "casestore/SqlClause.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Result of the last patient select, one record per row in result order.
extern std::vector<PatientRecord> g_PatientList;
// Largest case number found by the last QueryMaxUltraID.
extern std::int32_t g_nMaxUltraID;
// Number of the next case to be saved: g_nMaxUltraID + 1 as a case number
// text; empty when the database could not be read.
extern std::string g_strCurrentCase;

// A case number as shown in lists, folder names and forms: at least eight
// digits, zero-padded ("%.8ld"); longer numbers keep all their digits.
std::string CaseNumberText(std::int64_t number);

// One PatientUsers row handed out by a streaming select: the case number and
// age parsed as the record takes them, the texts as stored (UTF-8, empty for
// NULL). The views are valid only during the call.
struct PatientRowView {
    std::int32_t nUltraID = 0;
    std::int32_t nPatientAge = 0;
    std::string_view strWardID, strAreaID, strBedID, strID, strPatientName, strPatientSex,
        strCheckPos, strCheckDate, strDiagDoctor, strUltraSeen, strDiagResult, strIolCalL,
        strIolCalR;
};
using PatientRowSink = std::function<void(const PatientRowView& row)>;

// Brings the database file at `path` (made when missing) to the current
// tables, columns and indexes: a file made before the patient ID existed
// gets its column. True when it holds them all.
bool UpgradeCaseDatabase(const std::string& path);

// The number of cases in the database file at `path` and the highest case
// number it has ever given; nCases is -1 when it cannot be read as a case
// database.
struct CaseDatabaseSummary {
    int nCases = -1;
    std::int64_t nHighest = 0;
};
CaseDatabaseSummary SummarizeCaseDatabase(const std::string& path);

class CPatientDB {
public:
    // Takes the database path from theApp.m_strAppDir, sets g_strBackupDir,
    // creates the BackUp folder and brings the file to the current tables
    // (UpgradeCaseDatabase).
    CPatientDB();

    const std::string& Path() const { return m_strPath; }

    // Adds the ID column to a database made before it existed; fails
    // harmlessly when the column is there.
    bool AddIdColumn();

    // Stores a case with its biometry rows: A-scan rows (kind "7") and IOL
    // rows (kinds "7" and "8") of each eye whose block is valid. All or
    // nothing: a failure stores none of it.
    bool SavePatient(const PatientRecord& record);
    // Deletes one case (by case number text) from all three tables.
    bool DeletePatient(const std::string& caseNumber);
    bool DeleteAll();
    // Lets the engine's own numbering start again; used after DeleteAll.
    bool ResetSequence();

    // Patient selects: clear g_PatientList and fill it from the rows. A row
    // with too few columns fails the select; records read before it stay.
    bool SelectAll();    // newest first
    bool SelectLatest(); // the 50 newest
    // "select * from PatientUsers where " + clause text, its values bound.
    bool SelectWhere(const SqlClause& clause);
    bool SelectByUltraID(const std::string& caseNumber);

    // The same selects streamed to `sink` row by row, for lists too long to
    // hold as records; g_PatientList is left alone.
    bool SelectAll(const PatientRowSink& sink);
    bool SelectLatest(const PatientRowSink& sink);
    bool SelectWhere(const SqlClause& clause, const PatientRowSink& sink);

    // Fill the biometry blocks of the first record of g_PatientList from the
    // case's stored rows; with an empty list nothing is read or stored. Rows
    // whose row number or eye lies outside the block are skipped.
    bool SelectATypeRows(const std::string& caseNumber);
    bool SelectIolRows(const std::string& caseNumber);

    // Sets g_nMaxUltraID (the largest case number ever stored since the
    // store was last emptied) and g_strCurrentCase (both cleared first).
    bool QueryMaxUltraID();
    // Number of cases, or -1 when the database cannot be read.
    int CountPatients();

    // For lists that read only what they show: a select of whole
    // PatientUsers rows streamed to `sink`; the one integer a select gives
    // (a count, a case number), nothing when it gives none or fails; and
    // where a case stands among the case numbers a select gives, in its
    // order (nothing when it is not among them or the select fails).
    bool StreamRows(const std::string& sql, const std::vector<SqlValue>& values,
                    const PatientRowSink& sink);
    std::optional<std::int64_t> SelectNumber(const std::string& sql,
                                             const std::vector<SqlValue>& values = {});
    std::optional<int> PositionOfCase(const std::string& sql, const std::vector<SqlValue>& values,
                                      int caseNumber);
    // The case numbers a select gives, in its order; true when it failed.
    bool StreamCaseNumbers(const std::string& sql, const std::vector<SqlValue>& values,
                           const std::function<void(int)>& sink);

private:
    bool Run(const std::string& sql, const std::vector<SqlValue>& values = {});
    bool SelectPatients(const std::string& sql, const std::vector<SqlValue>& values = {});
    bool StreamPatients(const std::string& sql, const std::vector<SqlValue>& values,
                        const PatientRowSink& sink);

    std::string m_strPath;
};
