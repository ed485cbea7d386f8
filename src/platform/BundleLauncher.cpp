#include "platform/BundleLauncher.h"

#include "utilities/ShellQuoting.h"

namespace kavoro {

QString BundleLauncher::shellCommand(const QString& bundleExpression, const QString& executableName) {
#ifdef Q_OS_MACOS
    Q_UNUSED(executableName);
    return QStringLiteral("open ") + bundleExpression;
#else
    // setsid -f: the app gets a session of its own and the script does not wait for it.
    return QStringLiteral("setsid -f %1/Contents/MacOS/%2 </dev/null >/dev/null 2>&1")
        .arg(bundleExpression, singleQuotedShellWord(executableName));
#endif
}

} // namespace kavoro
