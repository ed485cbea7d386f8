#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kavoro {

// How a shell script starts an application bundle so that it runs on its own: "open" on
// macOS; elsewhere the bundle's executable in a new session, detached from the script.
class BundleLauncher {
public:
    // One shell command line starting the bundle at `bundleExpression` (a shell word such as
    // "\"$OLD_APP\"", written into the command as is) whose executable is `executableName`.
    static QString shellCommand(const QString& bundleExpression, const QString& executableName);

    // Starts a new process of the bundle at `bundlePath` with `arguments`, on its own in the
    // same way, its standard streams on the null device. Its process id (on macOS the
    // launcher's); nothing when it could not be started.
    static std::optional<qint64> startDetached(const QString& bundlePath, const QString& executableName,
                                               const QStringList& arguments);
};

} // namespace kavoro
