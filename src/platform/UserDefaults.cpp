#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoro {

QSettings& UserDefaults::standard() {
    static QSettings* settings = [] {
        auto* s = new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kavoro"),
                                QStringLiteral("Kavoro"));
        restrictToUser(*s);
        return s;
    }();
    return *settings;
}

void UserDefaults::restrictToUser(const QSettings& settings) {
    const QString file = settings.fileName();
    if (file.isEmpty())
        return;
    const QString directory = QFileInfo(file).absolutePath();
    QDir().mkpath(directory);
#ifndef __APPLE__
    // The app's own directory here; on macOS the file sits in the shared Preferences folder.
    ::chmod(QFile::encodeName(directory).constData(), 0700);
#endif
    // Later writes replace the file keeping these permissions.
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace kavoro
