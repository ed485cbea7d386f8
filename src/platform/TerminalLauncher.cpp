/*
 * Walks a fixed, ordered table of terminal programs, resolving each name to a path at call time.
 * openScript starts the first that will run and stops there; findPrograms makes the same walk
 * without starting anything. When the walk ends with no start, the exception text tells programs
 * that failed to start apart from none being found.
 */
#include "platform/TerminalLauncher.h"

#include "platform/TerminalLaunchError.h"

#include <QProcess>
#include <QStandardPaths>

namespace kavoro {

namespace {

// Returns an empty string when nothing executable matches, which both callers treat as not
// installed.
QString programPath(const TerminalLauncher::Program& program, const QStringList& searchPaths) {
    return QStandardPaths::findExecutable(program.name, searchPaths);
}

} // namespace

const QList<TerminalLauncher::Program>& TerminalLauncher::programs() {
    // Each one's own way of running a command: "-e" takes the rest of the line for most,
    // GNOME Terminal wants "--", Xfce's and MATE's terminals take "-x".
    static const QList<Program> list = {
        {QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e")}},
        {QStringLiteral("gnome-terminal"), {QStringLiteral("--")}},
        {QStringLiteral("konsole"), {QStringLiteral("-e")}},
        {QStringLiteral("xfce4-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("mate-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("lxterminal"), {QStringLiteral("-e")}},
        {QStringLiteral("qterminal"), {QStringLiteral("-e")}},
        {QStringLiteral("xterm"), {QStringLiteral("-e")}},
    };
    return list;
}

TerminalLauncher::TerminalLauncher(QStringList searchPaths) : m_searchPaths(std::move(searchPaths)) {}

TerminalLauncher& TerminalLauncher::shared() {
    // Allocated once and never deleted, so it stays usable during static destruction at exit.
    static TerminalLauncher* instance = new TerminalLauncher();
    return *instance;
}

QStringList TerminalLauncher::findPrograms() const {
    QStringList found;
    for (const Program& program : programs()) {
        const QString path = programPath(program, m_searchPaths);
        if (!path.isEmpty())
            found.append(path);
    }
    return found;
}

void TerminalLauncher::openScript(const QString& scriptPath) const {
    QStringList failed;
    for (const Program& program : programs()) {
        const QString path = programPath(program, m_searchPaths);
        if (path.isEmpty())
            continue;
        // The script goes last: for gnome-terminal and /tmp/a.sh the arguments become "--",
        // "/tmp/a.sh". Success means only that the terminal process started.
        if (QProcess::startDetached(path, program.arguments + QStringList{scriptPath}))
            return;
        failed.append(path);
    }
    if (!failed.isEmpty())
        throw TerminalLaunchError(QStringLiteral("终端程序无法启动：") + failed.join(QStringLiteral("、")));
    // Reached only when no lookup gave a path, so the message lists every name tried.
    QStringList names;
    for (const Program& program : programs())
        names.append(program.name);
    throw TerminalLaunchError(QStringLiteral("未找到终端程序（已查找 ") + names.join(QStringLiteral("、")) +
                              QStringLiteral("）"));
}

} // namespace kavoro
