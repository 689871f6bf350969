#pragma once
// The painted push button of the report view's strip areas: a face in the
// colour of its state, a 3-D edge, and one or two lines of text. A click
// (press and release on the button) posts WM_STRIPAREA with the control id
// as lParam to the window that receives its clicks; the button never changes
// its own state, its owner does. UI thread only.

#include <QColor>
#include <QWidget>
#include <array>

class CButtonBase : public QWidget {
    Q_OBJECT
public:
    enum State : int { Normal = 0, Disabled = 1, Pressed = 2, Fourth = 3, Hidden = 4 };
    enum Layout : int { TwoLines = 0, TopLine = 1, NoText = 2, MiddleLarge = 3 };

    // Clicks go to `notify` (the parent when null) with `id`.
    CButtonBase(QWidget* parent, int id, QObject* notify = nullptr);

    int Id() const { return m_nId; }
    // State 4 hides the button, every other state shows it.
    void SetState(int state, bool repaint = true);
    int GetState() const { return m_nState; }
    void SetTextLayout(int layout, bool repaint = true);
    int TextLayout() const { return m_nLayout; }
    // `first` non-zero sets the first text, zero the second.
    void SetText(const QString& text, int first, bool repaint = true);
    QString FirstText() const { return m_strText1; }
    QString SecondText() const { return m_strText2; }
    bool IsHovered() const { return m_bHovered; }
    bool IsMouseDown() const { return m_bMouseDown; }

    // Colours by state 0-3.
    std::array<QColor, 4> m_clrBack;
    std::array<QColor, 4> m_clrText;
    std::array<QColor, 4> m_clrLight;
    std::array<QColor, 4> m_clrDark;
    QString m_strFontFace = QStringLiteral("微软雅黑");
    int m_nFontSize = 100;      // tenths of a point
    int m_nLargeFontSize = 130; // for layout 3
    bool m_bEdge = true;
    bool m_bGradient = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    size_t StateIndex() const;

    int m_nId;
    QObject* m_pNotify;
    QString m_strText1 = QStringLiteral(" ");
    QString m_strText2 = QStringLiteral(" ");
    int m_nState = Normal;
    int m_nLayout = TwoLines;
    bool m_bHovered = false;
    bool m_bMouseDown = false;
};
