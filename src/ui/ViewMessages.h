#pragma once
// Messages posted between the frame and the views. Posted, never sent: a
// view handles them after the switch that posted them has completed, in the
// order they were posted.

#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>

constexpr int WM_USER = 0x0400;
constexpr int WM_VIEWACTIVATED = WM_USER + 2;
constexpr int WM_PHRASEPREVIEW = WM_USER + 3;
constexpr int WM_RELOADIMAGES = WM_USER + 4;
constexpr int WM_PRINTREPORT = WM_USER + 6;
constexpr int WM_OPENCASE = WM_USER + 7;
constexpr int WM_SCANDONE = WM_USER + 9;
constexpr int WM_SENDCASE = WM_USER + 10;
constexpr int WM_TRAYNOTIFY = WM_USER + 100;
constexpr int WM_STRIPCLICK = WM_USER + 101;
constexpr int WM_STRIPAREA = WM_USER + 203;

// A window message carried as a Qt event.
class CViewMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();

    CViewMessageEvent(int message, qintptr wParam, qintptr lParam = 0)
        : QEvent(EventType()), m_nMessage(message), m_wParam(wParam), m_lParam(lParam) {}

    int Message() const { return m_nMessage; }
    qintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }

private:
    int m_nMessage;
    qintptr m_wParam;
    qintptr m_lParam;
};

// Posts a message to a receiver's event queue.
inline void PostViewMessage(QObject* receiver, int message, qintptr wParam = 0,
                            qintptr lParam = 0) {
    QCoreApplication::postEvent(receiver, new CViewMessageEvent(message, wParam, lParam));
}
