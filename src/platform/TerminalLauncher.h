#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kavoro {

// Runs an executable script in a new window of the user's terminal program, the stand-in for
// opening a ".command" file with the Terminal application. The programs are looked up at
// every call, so one installed while Kavoro runs is found.
class TerminalLauncher {
public:
    // A terminal program and the arguments that make it run the script that follows them.
    struct Program {
        QString name;
        QStringList arguments;
    };

    // The programs tried, in this order: the system's chosen emulator (Debian's
    // "x-terminal-emulator"), then those of the common desktops, then xterm.
    static const QList<Program>& programs();

    // Programs are searched in `searchPaths`, or on PATH when that is empty.
    explicit TerminalLauncher(QStringList searchPaths = {});

    static TerminalLauncher& shared();

    // Starts the first program found that can be started, detached, with the script. Throws
    // TerminalLaunchError when none is found or none of those found starts; what the script
    // then does is not observed.
    void openScript(const QString& scriptPath) const;

    // The programs found, as absolute paths, in the order they are tried.
    QStringList findPrograms() const;

private:
    QStringList m_searchPaths;
};

} // namespace kavoro
