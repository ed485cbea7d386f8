#include "platform/BundleLauncher.h"

#include "utilities/ShellQuoting.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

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

std::optional<qint64> BundleLauncher::startDetached(const QString& bundlePath, const QString& executableName,
                                                    const QStringList& arguments) {
    QProcess process;
#ifdef Q_OS_MACOS
    Q_UNUSED(executableName);
    // -n: a new process even while this app runs.
    process.setProgram(QStringLiteral("/usr/bin/open"));
    process.setArguments(QStringList{QStringLiteral("-n"), bundlePath, QStringLiteral("--args")} + arguments);
#else
    process.setProgram(QDir(bundlePath).filePath(QStringLiteral("Contents/MacOS/") + executableName));
    process.setArguments(arguments);
    // A session of its own, as setsid gives the relaunched app.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 processId = 0;
    if (!process.startDetached(&processId))
        return std::nullopt;
    return processId;
}

} // namespace kavoro
