#pragma once

#include <QString>

namespace kavoro {

class TerminalLauncher;

// The launcher script "hermes-chat.command" that starts Hermes Agent's interactive chat in a
// terminal window, and its opening. The directory is the user's private runtime directory for
// the app; the script is written only into a directory that no other user can write to, and
// never through a link.
class HermesChatLauncher {
public:
    static constexpr const char* fileName = "hermes-chat.command";

    HermesChatLauncher(QString directory, TerminalLauncher& terminal);

    static HermesChatLauncher& shared();

    QString launcherPath() const;

    // The six lines of the script for a user whose home directory is `homePath`, joined by
    // line feeds, without a final one. The home path is escaped for its double quotes.
    static QString launcherText(const QString& homePath);

    // Writes the script atomically with mode 755 and hands it to the terminal. Throws
    // HermesLaunchError when the directory is not private to this user, the name is taken by
    // a link or by another user's file, the script cannot be written (nothing is opened then)
    // or no terminal program took it.
    void open(const QString& homePath) const;

private:
    QString m_directory;
    TerminalLauncher& m_terminal;
};

} // namespace kavoro
