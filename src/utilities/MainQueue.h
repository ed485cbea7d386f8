#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>

namespace kavoro {

// Runs `work` as a new task on the main thread's event queue. Such tasks run in the order
// they were posted, from whichever thread.
inline void postToMainQueue(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// `co_await mainQueueTurn();` resumes the coroutine from a task posted behind every task
// posted so far, so all of them have run when it goes on.
struct MainQueueTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        postToMainQueue([awaiting] { awaiting.resume(); });
    }
    void await_resume() const noexcept {}
};

inline MainQueueTurn mainQueueTurn() {
    return {};
}

} // namespace kavoro
