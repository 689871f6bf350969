/*
 * Paints a push button as a gradient face, a bevel and a white triangle, in that order, so that
 * each layer covers the one before. QAbstractButton supplies the pressed state, which selects the
 * colours, and the clicks.
 */
#include "imagetools/ui/CtlButtonArrow.h"

#include <QPainter>

CCtlButtonArrow::CCtlButtonArrow(int direction, QWidget* parent)
    : QAbstractButton(parent), m_nDirection(direction) {
    // The gradient covers the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// For a 30 x 30 button c is 15 and m is 12: the right arrow has its tip at (18, 15) and its base
// from (12, 21) to (12, 9).
QPolygon CCtlButtonArrow::Triangle(int direction, QSize size) {
    const int c = size.height() / 2;
    const int m = (size.width() - 6) / 2;
    if (direction == 1) {
        return QPolygon({QPoint(m + 6, c), QPoint(m, c + 6), QPoint(m, c - 6)});
    }
    return QPolygon({QPoint(m, c), QPoint(m + 6, c + 6), QPoint(m + 6, c - 6)});
}

void CCtlButtonArrow::DrawBevel(QPainter& painter, const QRect& item, const QColor& light,
                                const QColor& dark) {
    // Windows rectangles end one pixel past their last pixel.
    const int l = item.left();
    const int t = item.top();
    const int r = item.right() + 1;
    const int b = item.bottom() + 1;
    painter.setPen(light);
    painter.drawLine(l + 1, t + 1, r - 2, t + 1);
    painter.drawLine(l + 1, t + 1, l + 1, b - 2);
    // Drawn second, so the dark lines own the two corners they share with the light ones.
    painter.setPen(dark);
    painter.drawLine(r - 2, b - 2, r - 2, t + 1);
    painter.drawLine(r - 2, b - 2, l + 1, b - 2);
}

void CCtlButtonArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    const KorvelRect face{0, 0, width(), height()};
    CImageFormat::FillRectWithGradientBrush(&painter, &face, pressed ? kPressedTop : kFaceTop,
                                            pressed ? kPressedBottom : kFaceBottom, 1);
    if (pressed) {
        DrawBevel(painter, rect(), QColor(0, 153, 248), QColor(0, 56, 86));
    } else {
        DrawBevel(painter, rect(), QColor(0, 0, 80), QColor(0, 0, 15));
    }
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    painter.drawPolygon(Triangle(m_nDirection, size()));
}
