#include "utilities/AsyncMutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kavoro {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        m_mutex = other.m_mutex;
        other.m_mutex = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::unlock() {
    if (m_mutex) {
        AsyncMutex* mutex = m_mutex;
        m_mutex = nullptr;
        mutex->release();
    }
}

bool AsyncMutex::LockAwaiter::await_ready() noexcept {
    if (m_mutex.m_locked)
        return false;
    m_mutex.m_locked = true;
    return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    m_mutex.m_waiters.push_back(waiter);
}

void AsyncMutex::release() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock passes straight to the next waiter, so nobody can overtake it meanwhile.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace kavoro
