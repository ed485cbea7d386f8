/*
 * Tests how a script is handed to a terminal program, using small shell scripts named after real
 * terminals in a temporary directory. The launcher is given only that directory to search, so
 * terminals installed on the machine play no part. Each script writes down the name and arguments
 * it was started with, and the test reads them back. The cases cover the search order, passing
 * over programs that do not start, and the two different error messages.
 */
#include "platform/TerminalLauncher.h"

#include "platform/TerminalLaunchError.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

// A stand-in terminal program that records its name and arguments next to itself.
QByteArray recorder() {
    // Each item is followed by a bar, so a path with blanks shows up as one argument: "xterm -e
    // /s.command" is recorded as "xterm|-e|/s.command|".
    return "#!/bin/sh\nprintf '%s|' \"$(basename \"$0\")\" \"$@\" > \"$(dirname \"$0\")/args\"\n";
}

// The launched program runs on its own, so its record has to be waited for. Existence is not
// enough, since the shell creates the file before printf fills it. If nothing arrives in time the
// result is empty and the caller's comparison fails.
QByteArray readArgs(const test::TemporaryHome& tools) {
    QFile args(tools.filePath("args"));
    if (!test::waitUntil([&] { return args.exists() && args.size() > 0; }))
        return {};
    return args.open(QIODevice::ReadOnly) ? args.readAll() : QByteArray();
}

} // namespace

TEST(TerminalLauncher, FindsTheProgramAtCallTimeAndHandsItTheScript) {
    test::TemporaryHome tools;
    TerminalLauncher launcher({tools.path()});
    // Making a launcher for an empty directory is fine; the lack of a program is reported only
    // when a script is to be opened.
    EXPECT_THROW(launcher.openScript("/some/script.command"), TerminalLaunchError);

    // Installed after the launcher was made: found all the same.
    tools.write("x-terminal-emulator", recorder(), true);
    EXPECT_EQ(launcher.findPrograms(), QStringList{tools.filePath("x-terminal-emulator")});
    launcher.openScript("/some/dir with blanks/script.command");
    EXPECT_EQ(readArgs(tools), "x-terminal-emulator|-e|/some/dir with blanks/script.command|");
}

// Without the system's chosen emulator, the desktops' own terminals are tried in a fixed order,
// each with its way of running a command; one that cannot start makes way for the next.
TEST(TerminalLauncher, TriesTheDesktopsTerminalsInOrder) {
    // The installed names are mostly listed out of order, so the result follows the launcher's
    // order and not that of creation. In the last case x-terminal-emulator and gnome-terminal are
    // both found first and fail to start, and xterm gets the script.
    const struct {
        const char* name;
        QStringList installed;
        QStringList broken; // found but cannot be started
        QByteArray args;
    } cases[] = {
        {"GNOME first", {"xterm", "konsole", "gnome-terminal"}, {}, "gnome-terminal|--|/s.command|"},
        {"KDE", {"xterm", "konsole"}, {}, "konsole|-e|/s.command|"},
        {"Xfce", {"xfce4-terminal", "lxterminal"}, {}, "xfce4-terminal|-x|/s.command|"},
        {"MATE", {"mate-terminal", "qterminal"}, {}, "mate-terminal|-x|/s.command|"},
        {"LXDE", {"lxterminal", "xterm"}, {}, "lxterminal|-e|/s.command|"},
        {"LXQt", {"qterminal"}, {}, "qterminal|-e|/s.command|"},
        {"a broken one is passed over",
         {"xterm"},
         {"x-terminal-emulator", "gnome-terminal"},
         "xterm|-e|/s.command|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps programs and the args file of an earlier one from
        // counting.
        test::TemporaryHome tools;
        for (const QString& name : c.installed)
            tools.write(name, recorder(), true);
        // The file is executable, so the search finds it, but its interpreter does not exist and
        // starting it fails.
        for (const QString& name : c.broken)
            tools.write(name, "#!/nonexistent/interpreter\n", true);
        TerminalLauncher({tools.path()}).openScript("/s.command");
        EXPECT_EQ(readArgs(tools), c.args);
    }
    // Pins the complete order, including neighbours that no case above sets against each other. A
    // program added to the list must be added here and to the message in the next test.
    QStringList names;
    for (const auto& program : TerminalLauncher::programs())
        names.append(program.name);
    EXPECT_EQ(names, (QStringList{"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                                  "mate-terminal", "lxterminal", "qterminal", "xterm"}));
}

TEST(TerminalLauncher, SaysWhatWasLookedForOrWhatDidNotStart) {
    test::TemporaryHome tools;
    // Not executable: no program.
    tools.write("x-terminal-emulator", "#!/bin/sh\n", false);
    // The same launcher serves both halves: first nothing is found and the message lists the names
    // looked for, then a program is found but fails and the message gives its full path.
    TerminalLauncher launcher({tools.path()});
    EXPECT_TRUE(launcher.findPrograms().isEmpty());
    try {
        launcher.openScript("/some/script.command");
        ADD_FAILURE() << "nothing to open it with";
    } catch (const TerminalLaunchError& e) {
        EXPECT_EQ(e.displayText(), "未找到终端程序（已查找 x-terminal-emulator、gnome-terminal、konsole、"
                                   "xfce4-terminal、mate-terminal、lxterminal、qterminal、xterm）");
    }
    // The file without the executable bit is still there, yet the second message names xterm
    // alone, so it was not counted as a program.
    tools.write("xterm", "#!/nonexistent/interpreter\n", true);
    try {
        launcher.openScript("/some/script.command");
        ADD_FAILURE() << "the only program cannot start";
    } catch (const TerminalLaunchError& e) {
        EXPECT_EQ(e.displayText(), "终端程序无法启动：" + tools.filePath("xterm"));
    }
}
