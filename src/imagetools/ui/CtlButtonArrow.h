#pragma once
// The strip's arrow buttons: a blue gradient face with a bevel and a white
// triangle pointing left (direction 0, "previous") or right (1, "next").
// Clicks come as QAbstractButton::clicked. UI thread only.

#include "korvel/ImageFormat.h"

#include <QAbstractButton>
#include <QPolygon>

class CCtlButtonArrow : public QAbstractButton {
    Q_OBJECT
public:
    // Gradient of the face at rest and pressed, top to bottom (0x00BBGGRR).
    static constexpr COLORREF kFaceTop = 0x008C1B1B;       // RGB(27, 27, 140)
    static constexpr COLORREF kFaceBottom = 0x00C27C0A;    // RGB(10, 124, 194)
    static constexpr COLORREF kPressedTop = 0x00966400;    // RGB(0, 100, 150)
    static constexpr COLORREF kPressedBottom = 0x001E1400; // RGB(0, 20, 30)

    CCtlButtonArrow(int direction, QWidget* parent = nullptr);

    int Direction() const { return m_nDirection; }
    // Tip first, then the two base corners, for a button of `size`.
    static QPolygon Triangle(int direction, QSize size);
    // 1-pixel lines 1 pixel inside `item`: light along the top and left,
    // dark along the bottom and right.
    static void DrawBevel(QPainter& painter, const QRect& item, const QColor& light,
                          const QColor& dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nDirection;
};
