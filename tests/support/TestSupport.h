#pragma once

#include <QColor>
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

// Runs the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

// A PNG file of `width` by `height` pixels, all of `color`.
QByteArray pngPicture(int width, int height, const QColor& color = Qt::red);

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

#include "support/TaskProbe.h"
