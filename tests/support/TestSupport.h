#pragma once

#include <QCoroTask>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <QEventLoop>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kavoro::test {

// Runs the event loop until `condition` holds or `timeout` has passed; returns the condition.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop until the task has finished and returns its result or rethrows its
// exception (QCoro::waitFor of QCoro 0.8 never returns when the task throws).
template <typename T> T await(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

// User defaults in a file of their own, removed with the object.
class TemporarySettings {
public:
    TemporarySettings();
    QSettings& settings() { return *m_settings; }
    QSettings* operator->() { return m_settings.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

// An empty directory to serve as a user's home, removed with the object.
class TemporaryHome {
public:
    TemporaryHome();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes a file below the home, creating its directories.
    void write(const QString& relative, const QByteArray& content, bool executable = false) const;

private:
    QTemporaryDir m_dir;
};

} // namespace kavoro::test
