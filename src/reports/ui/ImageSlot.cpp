#include "reports/ui/ImageSlot.h"

#include "korvel/ImageFormat.h"

#include <QPainter>

CImageSlot::CImageSlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CImageSlot::SetImagePath(const QString& path) {
    m_strImagePath = path;
    update();
}

QString CImageSlot::Text() const {
    return m_strImagePath.isEmpty() ? QStringLiteral("Image") : QString();
}

void CImageSlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, Qt::white);
    if (m_strImagePath.isEmpty()) {
        painter.setPen(QColor(160, 170, 180));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.setPen(QColor(120, 130, 140));
        painter.drawText(area, Qt::AlignCenter, Text());
        return;
    }
    KorvelRect target{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    CImageFormat::DrawImageFromFile(&painter, m_strImagePath, &target, 0);
}
