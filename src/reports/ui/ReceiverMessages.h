#pragma once
// The message boxes the print receiver raises, shown on the UI thread without
// holding the receiver: the receiver posts each one and goes on. A message
// that arrives while the same one (text and caption) still stands is counted
// into it instead of stacking another box. UI thread only.

#include <QPointer>
#include <QString>
#include <list>

class QMessageBox;
class QWidget;

class CReceiverMessages {
public:
    explicit CReceiverMessages(QWidget* parent) : m_pParent(parent) {}

    // Shows the message, or counts it into the same one that still stands.
    // Returns when the box it opened is closed (a nested event loop), or at
    // once for a message counted into a standing one.
    void Show(const QString& text, const QString& caption);

    // Closes the box that stands with `text` (any caption), if there is one.
    void Close(const QString& text);

    // How often `text` arrived while its box stands; 0 when it does not.
    int StandingCount(const QString& text, const QString& caption = QString()) const;

    // The text of a box that stands for `count` arrivals: the text itself
    // once, then with the count after it.
    static QString CountedText(const QString& text, int count);

private:
    struct Standing {
        QString strText;
        QString strCaption;
        int nCount = 1;
        QPointer<QMessageBox> pBox;
    };

    QWidget* m_pParent;
    std::list<Standing> m_standing;
};
