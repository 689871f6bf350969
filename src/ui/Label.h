#pragma once
// A static text painted in its own colours over its own background, with an
// optional sunken edge. UI thread only.

#include <QColor>
#include <QWidget>

class CLabel : public QWidget {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignCenter);

    void SetText(const QString& text);
    QString Text() const { return m_strText; }
    void SetBkColor(const QColor& color);
    void SetTextColor(const QColor& color);
    QColor BkColor() const { return m_clrBk; }
    QColor TextColor() const { return m_clrText; }
    // Font height in pixels; bold selects weight 700 instead of 400.
    void SetFontHeight(int pixels, bool bold = false);
    void SetSunken(bool sunken);
    // A label that is not opaque leaves its parent's painting under the text.
    void SetOpaque(bool opaque);
    void SetAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    QColor m_clrBk = QColor(240, 240, 240);
    QColor m_clrText = Qt::black;
    Qt::Alignment m_alignment;
    bool m_bSunken = false;
    bool m_bOpaque = true;
};
