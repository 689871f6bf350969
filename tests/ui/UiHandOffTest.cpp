#include "ui/UiHandOff.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

void ProcessUntil(const std::function<bool()>& condition) {
    testsupport::WaitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

TEST(UiHandOff, WorkFromWorkerThreadsRunsOnTheUiThreadInEachThreadsOrder) {
    CUiHandOff handOff;
    constexpr int kThreads = 3;
    constexpr int kPosts = 300;
    std::vector<std::vector<int>> seen(kThreads);
    bool offUiThread = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                // Written here, read there: the sanitizer checks the hand-over.
                auto value = std::make_shared<int>(i);
                handOff.Post([&, t, value] {
                    offUiThread |= QThread::currentThread() != qApp->thread();
                    seen[t].push_back(*value);
                });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    ProcessUntil([&] {
        for (const auto& one : seen) {
            if (one.size() != kPosts) {
                return false;
            }
        }
        return true;
    });
    EXPECT_FALSE(offUiThread);
    for (const auto& one : seen) {
        ASSERT_EQ(one.size(), static_cast<size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i) {
            EXPECT_EQ(one[i], i);
        }
    }
}

TEST(UiHandOff, WorkPostedOnTheUiThreadRunsLaterAndANestedLoopGoesOnInOrder) {
    CUiHandOff handOff;
    std::vector<std::string> order;
    handOff.Post([&] {
        order.push_back("box opens");
        // As a message box would: later work runs while this one waits.
        QEventLoop loop;
        handOff.Post([&] { loop.quit(); });
        loop.exec();
        order.push_back("box closed");
    });
    handOff.Post([&] { order.push_back("second"); });
    EXPECT_TRUE(order.empty());
    ProcessUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<std::string>{"box opens", "second", "box closed"}));
}

TEST(UiHandOff, WorkStillWaitingWhenDestroyedIsDropped) {
    bool ran = false;
    {
        CUiHandOff handOff;
        handOff.Post([&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
