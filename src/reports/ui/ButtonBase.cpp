/*
 * Draws a push button by hand and turns a left click into a posted message. The mouse and hover
 * handlers only set flags and ask for a repaint; paintEvent then works out face, edge and text
 * from those flags and the state set by the owner. Holding the mouse down changes the look but not
 * the state, so a lasting pressed look needs SetState from the owner.
 */
#include "reports/ui/ButtonBase.h"

#include "imagetools/ui/CtlButtonArrow.h"
#include "korvel/ImageFormat.h"
#include "ui/ViewMessages.h"

#include <QMouseEvent>
#include <QPainter>

// Each colour list is in the order of the State values: normal, disabled, pressed, fourth. The
// notify object is held as a plain pointer and not owned, so it has to live as long as clicks can
// arrive.
CButtonBase::CButtonBase(QWidget* parent, int id, QObject* notify)
    : QWidget(parent), m_clrBack{QColor(0, 122, 204), QColor(8, 8, 25), QColor(23, 54, 96),
                                 QColor(8, 8, 25)},
      m_clrText{QColor(Qt::white), QColor(68, 68, 68), QColor(Qt::white), QColor(Qt::white)},
      m_clrLight{QColor(12, 12, 50), QColor(12, 12, 50), QColor(0, 153, 248), QColor(12, 12, 50)},
      m_clrDark{QColor(12, 12, 30), QColor(12, 12, 30), QColor(0, 67, 103), QColor(12, 12, 30)},
      m_nId(id), m_pNotify(notify ? notify : parent) {
    // Qt then does not clear the background first, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
}

size_t CButtonBase::StateIndex() const {
    // Hidden (4) and values outside the range would run past the four-colour arrays; they use the
    // normal colours.
    return m_nState >= 0 && m_nState <= 3 ? static_cast<size_t>(m_nState) : 0;
}

void CButtonBase::SetState(int state, bool repaint) {
    m_nState = state;
    // Visibility follows the state even when repaint is false.
    setVisible(state != Hidden);
    if (repaint) {
        update();
    }
}

void CButtonBase::SetTextLayout(int layout, bool repaint) {
    m_nLayout = layout;
    if (repaint) {
        update();
    }
}

void CButtonBase::SetText(const QString& text, int first, bool repaint) {
    (first ? m_strText1 : m_strText2) = text;
    if (repaint) {
        update();
    }
}

void CButtonBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    const size_t s = StateIndex();
    // With the gradient on, a pressed face ignores m_clrBack; with it off, the face keeps the
    // colour of its state even while the mouse is down.
    if ((m_bMouseDown || m_nState == Pressed) && m_bGradient) {
        const KorvelRect face{0, 0, area.width(), area.height()};
        CImageFormat::FillRectWithGradientBrush(&painter, &face, CCtlButtonArrow::kFaceTop,
                                                CCtlButtonArrow::kFaceBottom, 1);
    } else {
        painter.fillRect(area, m_clrBack[s]);
    }

    if (m_bEdge) {
        QColor topLeft = m_clrLight[s];
        QColor bottomRight = m_clrDark[s];
        // Hovering alone gives one light colour all round, a flat highlight. Holding the mouse
        // down, or hovering over a button in the pressed state, gives the light and dark pair of
        // that state.
        if (m_bHovered && !m_bMouseDown && m_nState != Pressed) {
            topLeft = bottomRight = m_clrLight[Pressed];
        } else if (m_bMouseDown || m_bHovered) {
            topLeft = m_clrLight[Pressed];
            bottomRight = m_clrDark[Pressed];
        }
        // The last pixel lies at size minus one: a button 80 wide has its right edge at 79. The
        // light lines stop one pixel short, leaving the top-right and bottom-left corners to the
        // dark lines.
        const int r = area.width() - 1;
        const int b = area.height() - 1;
        painter.setPen(topLeft);
        painter.drawLine(0, 0, r - 1, 0);
        painter.drawLine(0, 0, 0, b - 1);
        painter.setPen(bottomRight);
        painter.drawLine(r, 0, r, b);
        painter.drawLine(0, b, r, b);
    }

    QRect text = area;
    if (m_bMouseDown) {
        // The one-pixel shift makes the text sink with the button.
        text.translate(1, 1);
    }
    QFont font(m_strFontFace);
    // Sizes are in tenths of a point: 100 gives 10 points, 130 gives 13.
    font.setPointSizeF((m_nLayout == MiddleLarge ? m_nLargeFontSize : m_nFontSize) / 10.0);
    painter.setFont(font);
    painter.setPen(m_clrText[s]);
    switch (m_nLayout) {
    case NoText:
        break;
    case TopLine:
        painter.drawText(text, Qt::AlignTop | Qt::AlignHCenter | Qt::TextSingleLine, m_strText1);
        break;
    case MiddleLarge:
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, m_strText1);
        break;
    default:
        painter.drawText(text, Qt::AlignTop | Qt::AlignHCenter | Qt::TextSingleLine, m_strText1);
        painter.drawText(text, Qt::AlignBottom | Qt::AlignHCenter | Qt::TextSingleLine, m_strText2);
        break;
    }
}

void CButtonBase::enterEvent(QEnterEvent*) {
    if (!m_bHovered) {
        m_bHovered = true;
        update();
    }
}

void CButtonBase::leaveEvent(QEvent*) {
    m_bMouseDown = false;
    if (m_bHovered) {
        m_bHovered = false;
        update();
    }
}

void CButtonBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_nState == Disabled) {
        return;
    }
    m_bMouseDown = true;
    update();
}

void CButtonBase::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt reports the second press of a quick pair as a double click; handling it as a press lets
    // both clicks count.
    mousePressEvent(event);
}

void CButtonBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_nState == Disabled) {
        return;
    }
    // Qt keeps delivering to the pressed widget after the pointer has left
    // it; a release outside counts as leaving first.
    if (!rect().contains(event->position().toPoint())) {
        m_bMouseDown = false;
    }
    // The flag is set only by a press on this button and cleared on leaving, so a release without
    // such a press posts nothing.
    if (m_bMouseDown && m_pNotify) {
        PostViewMessage(m_pNotify, WM_STRIPAREA, 0, m_nId);
    }
    m_bMouseDown = false;
    update();
}
