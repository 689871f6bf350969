/*
 * Paints one line of text by hand. The setters store a property and ask for a repaint, and
 * paintEvent draws from those properties in layers: background, edge, then text.
 */
#include "ui/Label.h"

#include <QPainter>

CLabel::CLabel(QWidget* parent, Qt::Alignment alignment)
    : QWidget(parent), m_alignment(alignment) {}

void CLabel::SetText(const QString& text) {
    m_strText = text;
    // The text is only painted, so assistive tools can learn it only from the accessible name.
    setAccessibleName(text);
    update();
}

void CLabel::SetBkColor(const QColor& color) {
    m_clrBk = color;
    update();
}

void CLabel::SetTextColor(const QColor& color) {
    m_clrText = color;
    update();
}

void CLabel::SetFontHeight(int pixels, bool bold) {
    QFont f = font();
    f.setPixelSize(pixels);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(f);
    update();
}

void CLabel::SetSunken(bool sunken) {
    m_bSunken = sunken;
    update();
}

void CLabel::SetOpaque(bool opaque) {
    m_bOpaque = opaque;
    update();
}

void CLabel::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void CLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_bOpaque) {
        painter.fillRect(rect(), m_clrBk);
    }
    QRect textRect = rect();
    if (m_bSunken) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(0, 0, width() - 1, 0);
        painter.drawLine(0, 0, 0, height() - 1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
        // The light lines come last and so own the two corners they share with the dark ones.
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
        // Keeps the text off the edge: a label of 220 by 16 leaves 216 by 14, and the text is
        // shortened to that width.
        textRect.adjust(2, 1, -2, -1);
    }
    painter.setPen(m_clrText);
    painter.setFont(font());
    painter.drawText(textRect, static_cast<int>(m_alignment) | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_strText, Qt::ElideRight, textRect.width()));
}
