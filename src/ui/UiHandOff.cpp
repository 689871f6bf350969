#include "ui/UiHandOff.h"

CUiHandOff::CUiHandOff(QObject* parent) : QObject(parent) {}

CUiHandOff::~CUiHandOff() {
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

void CUiHandOff::Post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(work));
    // One wake-up for each piece of work, so that a nested event loop inside
    // one (a message box) goes on with the next ones in order, as Qt's own
    // queue would. By name, so that Qt builds and frees the wake-up itself: a
    // functor or a member pointer would be an object of ours crossing Qt's
    // queue.
    QMetaObject::invokeMethod(this, "RunNext", Qt::QueuedConnection);
}

void CUiHandOff::RunNext() {
    std::function<void()> work;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty()) {
            return;
        }
        work = std::move(m_pending.front());
        m_pending.pop_front();
    }
    work();
}
