#pragma once

#include <QString>

namespace kavoro {

// How a shell script starts an application bundle so that it runs on its own: "open" on
// macOS; elsewhere the bundle's executable in a new session, detached from the script.
class BundleLauncher {
public:
    // One shell command line starting the bundle at `bundleExpression` (a shell word such as
    // "\"$OLD_APP\"", written into the command as is) whose executable is `executableName`.
    static QString shellCommand(const QString& bundleExpression, const QString& executableName);
};

} // namespace kavoro
