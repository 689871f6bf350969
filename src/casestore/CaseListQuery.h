#pragma once
// The statements behind the case list, which reads from the database only
// the rows it shows: which cases the list holds (a filter, or the newest
// few, fixed to the case numbers there were when it was filled, so cases
// saved meanwhile do not shift it), their order (the select's own, or the
// columns clicked, the last click first), a row count, a window of rows and
// where one case stands. Values are always bound. No Qt; any thread.
//
// Order: a click sorts on one column comparing the texts the list shows,
// code unit by code unit (numbers sort as text), reversed for descending,
// and rows that compare equal keep the order they had before the click; so
// the clicks become ORDER BY terms, the last first, and the select's own
// order ends the list. Sex and eye are compared as shown in the list's
// language.

#include "casestore/SqlClause.h"

#include <optional>
#include <string>
#include <vector>

struct CaseListSource {
    // A WHERE clause, as the query dialog and "today" make it.
    std::optional<SqlClause> filter;
    // The newest `latest` cases only, when above zero.
    int latest = 0;
    // The select's own order: newest first, or by case number upwards.
    bool newestFirst = true;
    // Columns that show their text (from 0); the others are empty and do
    // not take part in a sort.
    int columns = 15;
};

struct CaseListStatement {
    std::string sql;
    std::vector<SqlValue> values;
};

class CCaseListQuery {
public:
    static constexpr int kColumns = 15;

    // The list's cases are those of `source` whose case numbers lie in
    // [lowest, highest], `highest` being the highest there is when the list
    // is filled. Clears the sort.
    void SetSource(const CaseListSource& source, std::int64_t lowest, std::int64_t highest,
                   int language);
    const CaseListSource& Source() const { return m_source; }

    // The bounds SetSource needs: the highest case number, and for the
    // newest `latest` the lowest of them.
    static CaseListStatement HighestCase();
    static CaseListStatement LowestOfNewest(int latest);

    // One click on a column header.
    void SortByColumn(int column, bool ascending);
    void ClearSort() { m_sort.clear(); }

    CaseListStatement Count() const;
    // `count` whole rows from row `first` of the list's order; `reversed`
    // reads them from the list's end backwards (the same rows when `first`
    // counts from the end), so the end of a long list is as near as its
    // start.
    CaseListStatement Rows(int first, int count, bool reversed) const;
    // The case numbers in the list's order.
    CaseListStatement CaseNumbers() const;
    // The whole rows of these cases, in no particular order.
    static CaseListStatement RowsOfCases(const std::vector<int>& cases);

private:
    struct SortTerm {
        int column;
        bool ascending;
    };
    std::string From(std::vector<SqlValue>& values) const;
    std::string OrderBy(std::vector<SqlValue>& values, bool reversed) const;
    std::string SortExpression(int column, std::vector<SqlValue>& values) const;

    CaseListSource m_source;
    std::int64_t m_lowest = 0;
    std::int64_t m_highest = 0;
    int m_language = 0;
    std::vector<SortTerm> m_sort; // the last click first
};
