#pragma once
// The grid of the A-scan and IOL tables: a read-only table of fixed rows and
// columns on white, header cells centred and word-wrapped, value cells
// centred on one line with an ellipsis when they do not fit, merged cells
// and bold cells. The values come from the scanner and are shown as sent, so
// the grid takes no typing. UI thread only.

#include "reports/BiometryText.h"

#include <QTableWidget>

class CBiometryGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit CBiometryGrid(QWidget* parent = nullptr);

    // Makes an empty grid of `rows` by `columns` cells, every row
    // `rowHeight` and every column `columnWidth` pixels, no merged cells.
    void SetUp(int rows, int columns, int rowHeight, int columnWidth);
    // Cells in the first `rows` rows or the first `columns` columns are
    // header cells.
    void SetFixedCells(int rows, int columns);
    bool IsFixedCell(int row, int column) const {
        return row < m_nFixedRows || column < m_nFixedColumns;
    }

    void SetCellText(int row, int column, const QString& text);
    QString CellText(int row, int column) const;
    // Sets every cell of a table of the grid's size.
    void SetCells(const TableCells& cells);
    // Every cell's text, row by row.
    TableCells Cells() const;

    // Joins the cells from (row, column) to (lastRow, lastColumn) into one.
    void MergeCells(int row, int column, int lastRow, int lastColumn);
    // Weight 700 instead of the grid's own.
    void SetCellBold(int row, int column, bool bold);
    bool IsCellBold(int row, int column) const;

    // The A-scan table: 13 x 5, rows 30 and columns 45 pixels, headers set.
    void SetUpAScan();
    // Empties the value cells; the headers stay.
    void ClearAScan();
    void FillAScan(const AScanRecord& record);

    // The IOL table: 12 x 4 with the given sizes, "SRK-II"/"SRK-T" and "A:"
    // over the two merged column pairs, the column captions in row 2.
    void SetUpIol(int rowHeight, int columnWidth);
    // Back to the formula placeholders and empty power rows; row 2 stays.
    void ClearIol();
    // Formula names, lens constants and the power rows; row 7 in bold.
    void FillIol(const IolRecord& record);

private:
    QTableWidgetItem* Cell(int row, int column) const;

    int m_nFixedRows = 0;
    int m_nFixedColumns = 0;
};
