/*
 * Shows a stored string over a gradient background; SetText keeps the string and schedules the
 * repaint in which paintEvent draws everything afresh.
 */
#include "imagetools/ui/CtlLabel.h"

#include "imagetools/ui/CtlButtonArrow.h"
#include "korvel/ImageFormat.h"

#include <QPainter>

CCtlLabel::CCtlLabel(QWidget* parent, bool centred) : QWidget(parent), m_bCentred(centred) {
    // The gradient covers the whole widget, so Qt need not erase it first; pixels left unpainted
    // would show stale content.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCtlLabel::SetText(const QString& text) {
    if (text != m_strText) {
        m_strText = text;
        update();
    }
}

void CCtlLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    // Right and bottom are exclusive: a 100 x 20 label fills columns 0 to 99.
    const KorvelRect face{0, 0, area.width(), area.height()};
    CImageFormat::FillRectWithGradientBrush(&painter, &face, CCtlButtonArrow::kFaceTop,
                                            CCtlButtonArrow::kFaceBottom, 1);
    CCtlButtonArrow::DrawBevel(painter, area, QColor(0, 0, 80), QColor(0, 0, 15));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(13);
    painter.setFont(font);
    painter.setPen(QColor(220, 220, 220));
    const QRect text = m_bCentred ? area : area.adjusted(2, 0, 0, 0);
    painter.drawText(text, Qt::AlignVCenter | (m_bCentred ? Qt::AlignHCenter : Qt::AlignLeft),
                     m_strText);
}
