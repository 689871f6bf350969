#pragma once
// The searches of the case management view as WHERE clauses for
// CPatientDB::SelectWhere. Clauses are made of fixed pieces only; every
// value the user typed is bound, so it is compared and never run.

#include "casestore/SqlClause.h"

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The fields of the query dialog, in the order their conditions join the
// clause.
enum class QueryField {
    UltraID,
    WardID,
    IolCalL,
    IolCalR,
    AreaID,
    BedID,
    ID,
    PatientName,
    PatientSex,
    CheckPos,
    DiagDoctor,
    Age,
    CheckDate,
    UltraSeen,
    DiagResult,
};
constexpr int kQueryFieldCount = 15;

struct CaseQuery {
    std::array<bool, kQueryFieldCount> bTicked{};
    // The typed value of each field (UTF-8); Age and CheckDate use the ranges.
    std::array<std::string, kQueryFieldCount> strValue;
    std::string strAgeFrom, strAgeTo;
    std::string strDateFrom, strDateTo; // YYYY-MM-DD

    bool& Ticked(QueryField f) { return bTicked[static_cast<size_t>(f)]; }
    std::string& Value(QueryField f) { return strValue[static_cast<size_t>(f)]; }
};

// The words of a findings or diagnosis search: blank-separated, white space
// around them dropped.
std::vector<std::string> SearchWords(const std::string& text);

// The ticked fields' conditions in field order joined by " and ", ended by
// ";". Equal fields compare the column with the typed text; the age and the
// check date take a range (the end date's whole day); word fields find the
// words in order, or with the first two swapped. Nothing when no ticked
// field gives a condition.
std::optional<SqlClause> BuildQueryClause(const CaseQuery& query);

// Cases examined on the local date of `now` or later.
SqlClause TodayClause(std::time_t now = std::time(nullptr));

// YYYY-MM-DD of `now` in local time.
std::string LocalDateText(std::time_t now);
