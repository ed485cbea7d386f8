#pragma once

#include <coroutine>
#include <deque>

namespace kavoro {

// A lock for coroutines on one thread: `auto guard = co_await mutex.lock();`. Waiters get the
// lock in the order they asked for it. Handing the lock on resumes the next waiter from the
// event loop, never inside the releasing coroutine.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }
        void unlock();

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex) : m_mutex(mutex) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(&m_mutex); }

    private:
        AsyncMutex& m_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    LockAwaiter lock() { return LockAwaiter(*this); }
    bool isLocked() const { return m_locked; }
    int waiting() const { return int(m_waiters.size()); }

private:
    void release();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace kavoro
