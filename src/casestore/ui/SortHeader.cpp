#include "casestore/ui/SortHeader.h"

#include <QPainter>
#include <QPainterPath>

CSortHeader::CSortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CSortHeader::ShowArrow(int section, bool ascending) {
    m_nSection = section;
    m_bAscending = ascending;
    viewport()->update();
}

void CSortHeader::HideArrow() {
    if (m_nSection != -1) {
        m_nSection = -1;
        viewport()->update();
    }
}

QPixmap CSortHeader::ArrowPicture(bool ascending) {
    QPixmap picture(9, 5);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (ascending) {
        path.moveTo(4.5, 0);
        path.lineTo(9, 5);
        path.lineTo(0, 5);
    } else {
        path.moveTo(0, 0);
        path.lineTo(9, 0);
        path.lineTo(4.5, 5);
    }
    path.closeSubpath();
    painter.fillPath(path, QColor(80, 80, 80));
    return picture;
}

void CSortHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex != m_nSection || !model()) {
        return;
    }
    const QString text = model()->headerData(logicalIndex, orientation()).toString();
    const int textWidth = fontMetrics().horizontalAdvance(text);
    const QPixmap arrow = ArrowPicture(m_bAscending);
    int x = rect.center().x() + textWidth / 2 + 6;
    x = std::min(x, rect.right() - arrow.width() - 3);
    painter->save();
    painter->drawPixmap(x, rect.center().y() - arrow.height() / 2, arrow);
    painter->restore();
}
