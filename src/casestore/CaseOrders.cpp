/*
 * Keeps at most one worklist order per case number in the case database. Save writes a record as
 * one row and Find reads it back through ReadOrder; both open the file, run their statements
 * through ExecWide and close it before they return. The insert names no columns, so its values
 * follow the column order of kCreateCaseOrders.
 */
#include "casestore/CaseOrders.h"

#include "casestore/ExecWide.h"

#include <cstdlib>

const char* const kCreateCaseOrders =
    "create table if not exists CaseOrders (UltraID integer primary key,"
    "StudyInstanceUID text,AccessionNumber text,RequestedProcedureID text,"
    "ScheduledStepID text,ReferringPhysician text,ProcedureDescription text);";

namespace {

int ReadOrder(void* arg, int count, const char* const* values, const char* const*) {
    // A row narrower than the record stops the run, so no index below reads past the row.
    if (count < 7) {
        return 1;
    }
    // A NULL column becomes an empty text, since a std::string cannot be made from a null pointer.
    auto text = [&](int i) { return std::string(values[i] ? values[i] : ""); };
    *static_cast<std::optional<CaseOrderRecord>*>(arg) =
        CaseOrderRecord{std::strtoll(text(0).c_str(), nullptr, 10),
                        text(1),
                        text(2),
                        text(3),
                        text(4),
                        text(5),
                        text(6)};
    return 0;
}

} // namespace

bool CCaseOrders::Save(const CaseOrderRecord& r) const {
    sqlite3* db = OpenDatabase(m_strPath);
    if (!db) {
        return false;
    }
    // The table is made first, so a save also works on a file that has no CaseOrders table yet.
    bool ok =
        ExecWide(db, kCreateCaseOrders) == 0 &&
        ExecWide(db, "insert or replace into CaseOrders values(?,?,?,?,?,?,?);", nullptr, nullptr,
                 {r.nUltraID, r.strStudyUid, r.strAccessionNumber, r.strRequestedProcedureId,
                  r.strScheduledStepId, r.strReferringPhysician, r.strProcedureDescription}) == 0;
    CloseDatabase(db);
    return ok;
}

std::optional<CaseOrderRecord> CCaseOrders::Find(std::int64_t ultraId) const {
    std::optional<CaseOrderRecord> found;
    sqlite3* db = OpenDatabase(m_strPath);
    if (!db) {
        return found;
    }
    // When no row matches, ReadOrder is not called and found stays empty.
    ExecWide(db,
             "select UltraID,StudyInstanceUID,AccessionNumber,RequestedProcedureID,"
             "ScheduledStepID,ReferringPhysician,ProcedureDescription from CaseOrders "
             "where UltraID=?;",
             ReadOrder, &found, {ultraId});
    CloseDatabase(db);
    return found;
}
