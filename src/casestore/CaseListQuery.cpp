#include "casestore/CaseListQuery.h"

#include "casestore/NeutralValues.h"

#include <algorithm>

namespace {

// The table's column behind each list column. Texts are compared code unit
// by code unit; numbers as the texts the list shows them as, and dates as
// they are written, which are plain digits, so the engine's own comparison
// gives the same order (and the date's index serves it).
constexpr const char* kColumnExpressions[CCaseListQuery::kColumns] = {
    "UltraID",
    "WardID COLLATE CODEUNITS",
    "AreaID COLLATE CODEUNITS",
    "BedID COLLATE CODEUNITS",
    "ID COLLATE CODEUNITS",
    "PatientName COLLATE CODEUNITS",
    nullptr,
    "CAST(PatientAge AS TEXT)",
    nullptr,
    "CheckDate",
    "DiagDoctor COLLATE CODEUNITS",
    "UltraSeen COLLATE CODEUNITS",
    "DiagResult COLLATE CODEUNITS",
    "CAST(IolCalL AS TEXT)",
    "CAST(IolCalR AS TEXT)"};
constexpr int kSexColumn = 6;
constexpr int kEyeColumn = 8;

// A clause as the dialogs write it, without its closing semicolon.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

} // namespace

void CCaseListQuery::SetSource(const CaseListSource& source, std::int64_t lowest,
                               std::int64_t highest, int language) {
    m_source = source;
    // A clause may end in the order its select gives the rows in; the list
    // keeps that order as its own.
    if (m_source.filter) {
        std::string& text = m_source.filter->strText;
        text = Trimmed(text);
        for (auto [suffix, newestFirst] :
             {std::pair{" order by UltraID desc", true}, std::pair{" order by UltraID asc", false},
              std::pair{" order by UltraID", false}}) {
            const std::string order = suffix;
            if (text.size() >= order.size() &&
                text.compare(text.size() - order.size(), order.size(), order) == 0) {
                text.erase(text.size() - order.size());
                m_source.newestFirst = newestFirst;
                break;
            }
        }
    }
    m_lowest = lowest;
    m_highest = highest;
    m_language = language;
    m_sort.clear();
}

CaseListStatement CCaseListQuery::HighestCase() {
    return {"select max(UltraID) from PatientUsers;", {}};
}

CaseListStatement CCaseListQuery::LowestOfNewest(int latest) {
    return {"select min(UltraID) from (select UltraID from PatientUsers order by UltraID desc "
            "limit ?);",
            {std::int64_t{latest}}};
}

void CCaseListQuery::SortByColumn(int column, bool ascending) {
    if (column < 0 || column >= kColumns) {
        return;
    }
    m_sort.erase(std::remove_if(m_sort.begin(), m_sort.end(),
                                [column](const SortTerm& term) { return term.column == column; }),
                 m_sort.end());
    m_sort.insert(m_sort.begin(), SortTerm{column, ascending});
}

std::string CCaseListQuery::From(std::vector<SqlValue>& values) const {
    std::string sql = " from PatientUsers where ";
    if (m_source.filter) {
        sql += "(" + Trimmed(m_source.filter->strText) + ") and ";
        values.insert(values.end(), m_source.filter->values.begin(), m_source.filter->values.end());
    }
    // The bounds only keep later cases out: written "+UltraID" they leave the
    // choice of index to the filter and the order.
    sql += "+UltraID between ? and ?";
    values.emplace_back(m_lowest);
    values.emplace_back(m_highest);
    return sql;
}

std::string CCaseListQuery::SortExpression(int column, std::vector<SqlValue>& values) const {
    if (column != kSexColumn && column != kEyeColumn) {
        return kColumnExpressions[column];
    }
    // Each stored spelling as the list shows it in its language.
    const bool sex = column == kSexColumn;
    const char* field = sex ? "PatientSex" : "CheckPos";
    std::string sql = std::string("CASE upper(trim(") + field + "))";
    auto add = [&](const std::vector<std::string>& spellings, const std::string& stored) {
        const std::string shown =
            sex ? ShownSexText(stored, m_language) : ShownEyeText(stored, m_language);
        for (const std::string& spelling : spellings) {
            sql += " WHEN ? THEN ?";
            values.emplace_back(spelling);
            values.emplace_back(shown);
        }
    };
    if (sex) {
        for (PatientSex value : {PatientSex::Male, PatientSex::Female}) {
            add(StoredSexSpellings(value), StoredSexText(value));
        }
    } else {
        for (EyeSide value : {EyeSide::Left, EyeSide::Right, EyeSide::Both}) {
            add(StoredEyeSpellings(value), StoredEyeText(value));
        }
    }
    return sql + " ELSE " + field + " END COLLATE CODEUNITS";
}

std::string CCaseListQuery::OrderBy(std::vector<SqlValue>& values, bool reversed) const {
    std::string sql = " order by ";
    for (const SortTerm& term : m_sort) {
        if (term.column >= m_source.columns) {
            continue; // empty in this list: every row ties
        }
        sql += SortExpression(term.column, values);
        sql += term.ascending != reversed ? " asc, " : " desc, ";
    }
    // A query's rows are few or read whole anyway: sorting them lets its
    // filter use its index instead of the case numbers' order.
    sql += m_source.filter ? "+UltraID" : "UltraID";
    sql += m_source.newestFirst != reversed ? " desc" : " asc";
    return sql;
}

CaseListStatement CCaseListQuery::Count() const {
    // Every case there is, when it is counted: the engine counts them from
    // its smallest index.
    if (!m_source.filter && m_source.latest <= 0) {
        return {"select count(*) from PatientUsers;", {}};
    }
    CaseListStatement statement;
    statement.sql = "select count(*)" + From(statement.values) + ";";
    return statement;
}

CaseListStatement CCaseListQuery::Rows(int first, int count, bool reversed) const {
    CaseListStatement statement;
    statement.sql = "select *" + From(statement.values);
    statement.sql += OrderBy(statement.values, reversed) + " limit ? offset ?;";
    statement.values.emplace_back(std::int64_t{count});
    statement.values.emplace_back(std::int64_t{first});
    return statement;
}

CaseListStatement CCaseListQuery::CaseNumbers() const {
    CaseListStatement statement;
    statement.sql = "select UltraID" + From(statement.values);
    statement.sql += OrderBy(statement.values, false) + ";";
    return statement;
}

CaseListStatement CCaseListQuery::RowsOfCases(const std::vector<int>& cases) {
    CaseListStatement statement;
    statement.sql = "select * from PatientUsers where UltraID in (";
    for (size_t i = 0; i < cases.size(); ++i) {
        statement.sql += i == 0 ? "?" : ",?";
        statement.values.emplace_back(std::int64_t{cases[i]});
    }
    statement.sql += ");";
    return statement;
}
