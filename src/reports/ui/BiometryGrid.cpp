/*
 * Shows tables of text in a QTableWidget that the user can neither edit nor select. SetUp has to
 * come first, because it gives each cell the item that the text and bold setters write to; they
 * skip a cell without one. SetFixedCells then marks the header cells, and the delegate asks for
 * that mark whenever it draws a cell. The A-scan and IOL methods are built on these general steps
 * and take their texts from the BiometryText functions as whole tables.
 */
#include "reports/ui/BiometryGrid.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

constexpr int kAScanRowHeight = 30;
constexpr int kAScanColumnWidth = 45;
// The cell font: small enough for "AL(mm)" in a 45-pixel column.
constexpr int kCellFontHeight = 11;

// Header cells wrap, value cells stay on one line and end in an ellipsis.
class CCellDelegate : public QStyledItemDelegate {
public:
    explicit CCellDelegate(CBiometryGrid* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

protected:
    // The base call fills the option from the cell's item, so it has to run first; the settings
    // below then override wrapping, ellipsis and alignment for the drawing. Wrapping is switched
    // per cell here although the table as a whole has word wrap on.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_pGrid->IsFixedCell(index.row(), index.column())) {
            option->features |= QStyleOptionViewItem::WrapText;
            option->textElideMode = Qt::ElideNone;
        } else {
            option->features &= ~QStyleOptionViewItem::WrapText;
            option->textElideMode = Qt::ElideRight;
        }
        option->displayAlignment = Qt::AlignCenter;
    }

private:
    CBiometryGrid* m_pGrid;
};

} // namespace

CBiometryGrid::CBiometryGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setItemDelegate(new CCellDelegate(this));
    setStyleSheet(
        QStringLiteral("QTableWidget { background: white; color: black; gridline-color: #7f8c99;"
                       " border: 1px solid #7f8c99; }"
                       "QScrollBar:vertical { width: 10px; background: #f2f4f6; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #c3cbd3; border-radius: 4px;"
                       " min-height: 20px; margin: 1px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
                       "QScrollBar:horizontal { height: 10px; background: #f2f4f6; margin: 0; }"
                       "QScrollBar::handle:horizontal { background: #c3cbd3; border-radius: 4px;"
                       " min-width: 20px; margin: 1px; }"));
}

// Can be called again on a used grid: old spans, items and texts go and each cell starts afresh.
// The fixed row and column counts are kept from before, so a new layout needs its own
// SetFixedCells call.
void CBiometryGrid::SetUp(int rows, int columns, int rowHeight, int columnWidth) {
    // Set here rather than at construction: the dialog builder gives every
    // control the dialog font after making it.
    QFont cellFont = font();
    cellFont.setPixelSize(kCellFontHeight);
    setFont(cellFont);
    // Merged cells are a setting of the view, not of the items, so they get their own reset.
    clearSpans();
    clear();
    setRowCount(rows);
    setColumnCount(columns);
    for (int row = 0; row < rows; ++row) {
        setRowHeight(row, rowHeight);
        for (int col = 0; col < columns; ++col) {
            auto* item = new QTableWidgetItem;
            // Enabled alone, without the selectable and editable flags, keeps the text in its
            // normal colour while the cell stays read-only.
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(Qt::white);
            setItem(row, col, item);
        }
    }
    for (int col = 0; col < columns; ++col) {
        setColumnWidth(col, columnWidth);
    }
}

void CBiometryGrid::SetFixedCells(int rows, int columns) {
    m_nFixedRows = rows;
    m_nFixedColumns = columns;
    // The counts are read only while cells are drawn, so a change needs a repaint to show.
    viewport()->update();
}

QTableWidgetItem* CBiometryGrid::Cell(int row, int column) const {
    return item(row, column);
}

void CBiometryGrid::SetCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* cell = Cell(row, column)) {
        cell->setText(text);
    }
}

QString CBiometryGrid::CellText(int row, int column) const {
    QTableWidgetItem* cell = Cell(row, column);
    return cell ? cell->text() : QString();
}

// Writes only where grid and table overlap. A larger table is cut off at the grid's edge, and with
// a smaller one the remaining cells keep their old text.
void CBiometryGrid::SetCells(const TableCells& cells) {
    for (int row = 0; row < rowCount() && row < static_cast<int>(cells.size()); ++row) {
        const auto& line = cells[static_cast<size_t>(row)];
        for (int col = 0; col < columnCount() && col < static_cast<int>(line.size()); ++col) {
            SetCellText(row, col, QString::fromStdString(line[static_cast<size_t>(col)]));
        }
    }
}

// Cells hidden under a merged one are listed too, each with its own text, so the result always has
// the grid's full rows and columns.
TableCells CBiometryGrid::Cells() const {
    TableCells cells(static_cast<size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row) {
        for (int col = 0; col < columnCount(); ++col) {
            cells[static_cast<size_t>(row)].push_back(CellText(row, col).toStdString());
        }
    }
    return cells;
}

void CBiometryGrid::MergeCells(int row, int column, int lastRow, int lastColumn) {
    // setSpan wants sizes, not end positions: columns 2 to 3 of row 0 give 0 - 0 + 1 = 1 row and 3
    // - 2 + 1 = 2 columns.
    setSpan(row, column, lastRow - row + 1, lastColumn - column + 1);
}

void CBiometryGrid::SetCellBold(int row, int column, bool bold) {
    if (QTableWidgetItem* cell = Cell(row, column)) {
        QFont f = font();
        // Starting from the grid's font keeps the cell's size in step with it; false puts back the
        // grid's own weight.
        f.setWeight(bold ? QFont::Bold : font().weight());
        cell->setFont(f);
    }
}

bool CBiometryGrid::IsCellBold(int row, int column) const {
    QTableWidgetItem* cell = Cell(row, column);
    return cell && cell->font().weight() == QFont::Bold;
}

void CBiometryGrid::SetUpAScan() {
    SetUp(kAScanRows, kAScanColumns, kAScanRowHeight, kAScanColumnWidth);
    SetFixedCells(1, 1);
    SetCells(EmptyAScanCells());
}

void CBiometryGrid::ClearAScan() {
    // Starting at 1 in both directions leaves the header row and header column that
    // SetFixedCells(1, 1) marked.
    for (int row = 1; row < kAScanRows; ++row) {
        for (int col = 1; col < kAScanColumns; ++col) {
            SetCellText(row, col, QString());
        }
    }
}

void CBiometryGrid::FillAScan(const AScanRecord& record) {
    SetCells(AScanCells(record));
}

void CBiometryGrid::SetUpIol(int rowHeight, int columnWidth) {
    SetUp(kIolRows, kIolColumns, rowHeight, columnWidth);
    // The first three rows are headers across the full width and no column is, so from row 3 on
    // even column 0 is drawn as a value cell.
    SetFixedCells(3, 0);
    SetCells(EmptyIolCells());
    // Rows 0 and 1 are each joined into two pairs, columns 0-1 and 2-3. Row 2 stays unmerged and
    // holds one caption per column.
    MergeCells(0, 0, 0, 1);
    MergeCells(0, 2, 0, 3);
    MergeCells(1, 0, 1, 1);
    MergeCells(1, 2, 1, 3);
}

void CBiometryGrid::ClearIol() {
    const TableCells empty = EmptyIolCells();
    for (int row = 0; row < kIolRows; ++row) {
        // Row 2 is skipped so that the captions now in the grid survive; the other header rows go
        // back to their placeholders.
        if (row == 2) {
            continue;
        }
        for (int col = 0; col < kIolColumns; ++col) {
            SetCellText(
                row, col,
                QString::fromStdString(empty[static_cast<size_t>(row)][static_cast<size_t>(col)]));
        }
    }
}

void CBiometryGrid::FillIol(const IolRecord& record) {
    SetCells(IolCells(record));
    for (int col = 0; col < kIolColumns; ++col) {
        // Clearing changes texts only, so the row stays bold until SetUp replaces its items.
        SetCellBold(kIolBoldRow, col, true);
    }
}
