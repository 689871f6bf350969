#pragma once
// The rows of the case list, read from the database only as far as they are
// shown: a row count for the scroll bar, and the rows in view (a page at a
// time, the last few pages kept) read in the list's order by CCaseListQuery.
// A list of every case (or the newest) is counted and read by offset; a
// query's list reads its case numbers in order once (one pass, as the
// engine's own reading of the clause) and its pages by case number. Memory
// stays flat however many cases the store holds: four bytes a found case at
// most. Sorting runs in SQL; a sort keeps the selection with its case. UI
// thread only.

#include "casestore/CaseListQuery.h"
#include "casestore/PatientDB.h"

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <list>
#include <map>
#include <vector>

class CCaseListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = CCaseListQuery::kColumns;
    static constexpr int kPageRows = 128;
    static constexpr size_t kPagesKept = 48;

    explicit CCaseListModel(QObject* parent = nullptr);

    // Empties the list.
    void Clear();
    // The cases of `source` in `db`, in the select's own order. Returns true
    // when the database could not be read (the list is then empty).
    bool Show(CPatientDB& db, const CaseListSource& source);

    // The case of a shown row was deleted from the database: the row goes.
    void RemoveRow(int row);
    // A click on a column: a stable sort of the shown order on it.
    void SortByColumn(int column, bool ascending);
    // The row that shows the case, -1 when the list does not hold it.
    int RowOfCase(int caseNumber) const;

    QString TextAt(int row, int column) const;

    void SetHeaders(const QStringList& headers);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    using Row = std::array<QString, kColumns>;
    Row RowOf(const PatientRowView& r) const;
    const std::vector<Row>* Page(int page) const;
    void Forget() const;

    // A query's case numbers in the list's order.
    bool ReadCaseNumbers();

    CPatientDB* m_pDb = nullptr;
    CCaseListQuery m_query;
    int m_nRows = 0;
    std::vector<int> m_cases; // a query's list only
    mutable std::map<int, std::vector<Row>> m_pages;
    mutable std::list<int> m_recent; // pages, the latest read first
    QStringList m_headers;
};
