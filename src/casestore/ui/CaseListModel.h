#pragma once
// The rows of the case list: the fifteen column texts of every case shown,
// owned by the model in one UTF-16 block, so a list of 100 000 cases costs a
// few tens of megabytes and paints only what is visible. UI thread only.
//
// Sorting follows the list's rule: a stable sort of the shown order on one
// column, comparing texts code unit by code unit (numbers sort as text),
// reversed for descending. Refills keep the order the select gave.

#include "casestore/PatientDB.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <string_view>
#include <vector>

class CCaseListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 15;

    explicit CCaseListModel(QObject* parent = nullptr);

    // Empties the list.
    void Clear();
    // Fills the list from a streaming select; `columns` is how many columns
    // (from 0) get their text, the others stay empty. Returns the select's
    // failure flag; rows read before a failure stay.
    template <class Select> bool Fill(Select&& select, int columns = kColumns) {
        beginResetModel();
        ClearRows();
        bool failed = select([this, columns](const PatientRowView& row) { Append(row, columns); });
        endResetModel();
        return failed;
    }

    // Takes one shown row out of the list.
    void RemoveRow(int row);
    // A stable sort of the shown order on one column.
    void SortByColumn(int column, bool ascending);

    // The text of a shown row's column.
    std::u16string_view Text(int row, int column) const;
    QString TextAt(int row, int column) const;

    void SetHeaders(const QStringList& headers);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void ClearRows();
    void Append(const PatientRowView& row, int columns);
    void AppendText(std::string_view utf8);

    // Every text of every row, one after the other.
    std::vector<char16_t> m_text;
    // Row r's column c spans m_bounds[r * 16 + c] .. m_bounds[r * 16 + c + 1].
    std::vector<std::uint32_t> m_bounds;
    // Shown row -> stored row.
    std::vector<std::uint32_t> m_order;
    QStringList m_headers;
};
