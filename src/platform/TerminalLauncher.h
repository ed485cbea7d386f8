#pragma once

#include <QString>
#include <QStringList>

namespace kavoro {

// Runs an executable script in a new window of the user's terminal emulator, the stand-in for
// opening a ".command" file with the Terminal application. The emulator is looked up at every
// call, so one installed while Kavoro runs is found.
class TerminalLauncher {
public:
    // `program` is searched in `searchPaths`, or on PATH when that is empty.
    explicit TerminalLauncher(QString program = QStringLiteral("x-terminal-emulator"),
                              QStringList searchPaths = {});

    static TerminalLauncher& shared();

    // Starts `<emulator> -e <scriptPath>` detached. False when no emulator is found or it
    // cannot be started; what the script then does is not observed.
    bool openScript(const QString& scriptPath) const;

    // The emulator's absolute path, or the empty text when there is none.
    QString findProgram() const;

private:
    QString m_program;
    QStringList m_searchPaths;
};

} // namespace kavoro
