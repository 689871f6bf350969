#pragma once
// The main window's tool bar: five 64x40 picture buttons and the hover texts
// of section MESSAGE of the language file. UI thread only.

#include <QString>
#include <QToolBar>
#include <array>

class QToolButton;

class CLabelToolBar : public QToolBar {
    Q_OBJECT
public:
    // Left to right on the bar.
    static constexpr std::array<int, 5> kLayout = {1002, 1000, 1007, 32855, 1016};
    // The order the hover test walks, matching MESSAGE keys 1 to 5.
    static constexpr std::array<int, 5> kHoverOrder = {1000, 1002, 1007, 32855, 1016};

    explicit CLabelToolBar(QWidget* parent = nullptr);

    // Reads MESSAGE 0-5 from the language file and the button rectangles,
    // and refreshes the tray menu's texts through the frame.
    void LoadTexts();
    // MESSAGE text 0-5.
    QString Text(int index) const { return m_texts.at(static_cast<size_t>(index)); }
    QToolButton* Button(int command) const;
    // Shows the button of a view as pressed, or none for 0.
    void SetPressed(int command);

    // Hover at a point of the tool bar: the first button rectangle that holds
    // it sets the message pane; a point outside them all changes nothing.
    void HoverAt(const QPoint& pos);

signals:
    void CommandTriggered(int command);
    void HoverText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::array<QString, 6> m_texts;
    std::array<QRect, 5> m_rects; // in kHoverOrder
};
