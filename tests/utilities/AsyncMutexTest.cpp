#include "utilities/AsyncMutex.h"

#include "support/TestSupport.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

// Takes the lock, records its turn, holds the lock across a wait, records the release.
QCoro::Task<void> critical(AsyncMutex& mutex, QStringList& log, QString name,
                           std::chrono::milliseconds hold) {
    auto guard = co_await mutex.lock();
    log << name + ":in";
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(hold);
    co_await qCoro(timer).waitForTimeout();
    log << name + ":out";
}

} // namespace

TEST(AsyncMutex, WaitersGetTheLockOneAtATimeInTheOrderTheyAsked) {
    AsyncMutex mutex;
    QStringList log;
    // The first holds longest: a lock that let later callers in early would interleave.
    auto a = test::probe(critical(mutex, log, "a", 60ms));
    auto b = test::probe(critical(mutex, log, "b", 1ms));
    auto c = test::probe(critical(mutex, log, "c", 1ms));
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_EQ(mutex.waiting(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return a->done && b->done && c->done; }));
    EXPECT_EQ(log, QStringList({"a:in", "a:out", "b:in", "b:out", "c:in", "c:out"}));
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_EQ(mutex.waiting(), 0);
}

TEST(AsyncMutex, ReleasingHandsOnFromTheEventLoopNotInsideTheReleaser) {
    AsyncMutex mutex;
    QStringList log;
    auto holder = [&]() -> QCoro::Task<void> {
        auto guard = co_await mutex.lock();
        log << "holder:in";
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10ms);
        co_await qCoro(timer).waitForTimeout();
        guard.unlock();
        log << "holder:after-unlock"; // runs before the waiter gets its turn
    };
    auto h = test::probe(holder());
    auto w = test::probe(critical(mutex, log, "waiter", 1ms));
    ASSERT_TRUE(test::waitUntil([&] { return h->done && w->done; }));
    EXPECT_EQ(log, QStringList({"holder:in", "holder:after-unlock", "waiter:in", "waiter:out"}));
}
