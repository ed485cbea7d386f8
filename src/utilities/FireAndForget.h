#pragma once

#include <QCoroTask>

#include <exception>

namespace kavoro {

namespace detail {
template <typename T> QCoro::Task<void> runDetached(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Nobody awaits a detached task, so its failure has no one to go to.
    }
}
} // namespace detail

// Lets a started task run to its end on its own; its result and any failure are dropped. The
// task must hold what it needs by value or through a QPointer.
template <typename T> void fireAndForget(QCoro::Task<T> task) {
    // A QCoro task whose handle is dropped keeps running and frees itself when it ends.
    [[maybe_unused]] auto detached = detail::runDetached(std::move(task));
}

} // namespace kavoro
