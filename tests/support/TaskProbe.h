#pragma once

#include "support/TestSupport.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kavoro::test {

// The outcome of a task that a test starts and checks later, while the event loop runs.
template <typename T> struct TaskProbe {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::function<void()> onDone; // called once when the task has ended
};

template <> struct TaskProbe<void> {
    bool done = false;
    std::exception_ptr error;
    std::function<void()> onDone;
};

namespace detail {
template <typename T> QCoro::Task<void> observe(QCoro::Task<T> task, std::shared_ptr<TaskProbe<T>> probe) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            probe->value = co_await std::move(task);
    } catch (...) {
        probe->error = std::current_exception();
    }
    probe->done = true;
    if (probe->onDone)
        probe->onDone();
}
} // namespace detail

// Starts observing a (running) task; the probe fills in when it ends.
template <typename T> std::shared_ptr<TaskProbe<T>> probe(QCoro::Task<T> task) {
    auto result = std::make_shared<TaskProbe<T>>();
    [[maybe_unused]] auto observer = detail::observe(std::move(task), result);
    return result;
}

// Runs the event loop until the task has ended and hands back its result or failure.
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    auto outcome = probe(std::move(task));
    if (!outcome->done) {
        // Stop at the task's end: events queued after it stay for the test to observe.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeout);
        outcome->onDone = [&loop] { loop.quit(); };
        loop.exec();
        outcome->onDone = nullptr;
    }
    if (!outcome->done)
        throw std::runtime_error("the task did not end in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

template <typename T> T await(QCoro::Task<T> task) {
    return awaitTask(std::move(task));
}

} // namespace kavoro::test
