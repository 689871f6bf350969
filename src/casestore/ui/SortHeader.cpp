#include "casestore/ui/SortHeader.h"

CSortHeader::CSortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CSortHeader::ShowArrow(int section, bool ascending) {
    m_nSection = section;
    m_bAscending = ascending;
    // The style's own arrow; the view never sorts by itself (sorting is not
    // enabled on it), so changing the indicator sorts nothing. Qt draws
    // AscendingOrder as a downward arrow: ascending here shows the up arrow.
    setSortIndicator(section, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
    setSortIndicatorShown(true);
}

void CSortHeader::HideArrow() {
    m_nSection = -1;
    setSortIndicatorShown(false);
}
