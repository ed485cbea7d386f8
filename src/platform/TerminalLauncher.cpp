#include "platform/TerminalLauncher.h"

#include <QProcess>
#include <QStandardPaths>

namespace kavoro {

TerminalLauncher::TerminalLauncher(QString program, QStringList searchPaths)
    : m_program(std::move(program)), m_searchPaths(std::move(searchPaths)) {}

TerminalLauncher& TerminalLauncher::shared() {
    static TerminalLauncher* instance = new TerminalLauncher();
    return *instance;
}

QString TerminalLauncher::findProgram() const {
    return QStandardPaths::findExecutable(m_program, m_searchPaths);
}

bool TerminalLauncher::openScript(const QString& scriptPath) const {
    const QString program = findProgram();
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {QStringLiteral("-e"), scriptPath});
}

} // namespace kavoro
