#pragma once
// Hands work from any thread to the UI thread. The work waits in a queue of
// ours, guarded by a mutex that the UI thread takes again to pop it, so the
// hand-over is one the thread sanitizer follows; Qt's event queue carries
// only a wake-up without data. Work runs on the UI thread in the order it
// was posted, later and never inside Post, also when posted from the UI
// thread itself.
// Created and destroyed on the UI thread. Its owner stops every thread that
// posts before destroying it; work still waiting then is dropped unrun.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class CUiHandOff : public QObject {
    Q_OBJECT
public:
    explicit CUiHandOff(QObject* parent = nullptr);
    ~CUiHandOff() override;
    CUiHandOff(const CUiHandOff&) = delete;
    CUiHandOff& operator=(const CUiHandOff&) = delete;

    // Any thread. Returns at once.
    void Post(std::function<void()> work);

private:
    Q_INVOKABLE void RunNext();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_pending;
};
