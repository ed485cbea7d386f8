/*
 * Runs xattr recursively, so a directory's whole contents are covered, and blocks the caller
 * without a time limit until it exits.
 */
#include "platform/Quarantine.h"

#include <QProcess>

namespace kavoro {

void removeQuarantine(const QString& path) {
#ifdef Q_OS_MACOS
    QProcess process;
    process.start(QStringLiteral("/usr/bin/xattr"),
                  {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), path});
    if (process.waitForStarted(-1))
        process.waitForFinished(-1);
#else
    Q_UNUSED(path);
#endif
}

} // namespace kavoro
