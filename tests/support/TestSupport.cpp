/*
 * Keeps the Qt event loop turning while a test waits, and makes the pictures, settings and home
 * directories that tests work on. The waiting functions alternate event rounds with 2 ms sleeps on
 * the calling thread, so queued events are handled without a busy loop.
 */
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

namespace kavoro::test {

// A condition that already holds returns true before any event is processed. After the deadline it
// is asked once more, so a change between the check and the expiry still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void spin(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

QByteArray pngPicture(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `m_dir` is declared before `m_settings`, so the directory exists when the path is built and
// outlives the settings object.
TemporarySettings::TemporarySettings()
    : m_settings(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("defaults.conf")),
                                             QSettings::IniFormat)) {}

TemporaryHome::TemporaryHome() = default;

void TemporaryHome::write(const QString& relative, const QByteArray& content, bool executable) const {
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

} // namespace kavoro::test
