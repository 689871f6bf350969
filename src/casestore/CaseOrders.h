#pragma once
// The worklist order a saved case was examined for, kept in the case
// database beside the case row (table CaseOrders, one row per case number,
// made by UpgradeCaseDatabase, so older databases open as they are and cases
// without an order have no row). UI thread only, like CPatientDB: every
// call opens the file and closes it again.

#include <cstdint>
#include <optional>
#include <string>

// Texts are UTF-8.
struct CaseOrderRecord {
    std::int64_t nUltraID = 0;
    std::string strStudyUid;
    std::string strAccessionNumber;
    std::string strRequestedProcedureId;
    std::string strScheduledStepId;
    std::string strReferringPhysician;
    std::string strProcedureDescription;
    bool operator==(const CaseOrderRecord&) const = default;
};

// Statement that makes the table (for UpgradeCaseDatabase).
extern const char* const kCreateCaseOrders;

class CCaseOrders {
public:
    // The case database at `path` (Patient.db).
    explicit CCaseOrders(std::string path) : m_strPath(std::move(path)) {}

    // Stores (or replaces) the order of record.nUltraID; false when the
    // database cannot be written.
    bool Save(const CaseOrderRecord& record) const;
    // The order of a case, if it has one.
    std::optional<CaseOrderRecord> Find(std::int64_t ultraId) const;

private:
    std::string m_strPath;
};
