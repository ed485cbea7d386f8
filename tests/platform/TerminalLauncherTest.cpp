#include "platform/TerminalLauncher.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kavoro;

TEST(TerminalLauncher, FindsTheEmulatorAtCallTimeAndHandsItTheScript) {
    test::TemporaryHome tools;
    TerminalLauncher launcher("x-terminal-emulator", {tools.path()});
    EXPECT_FALSE(launcher.openScript("/some/script.command"));

    // Installed after the launcher was made: found all the same.
    tools.write("x-terminal-emulator", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n", true);
    EXPECT_EQ(launcher.findProgram(), tools.filePath("x-terminal-emulator"));
    ASSERT_TRUE(launcher.openScript("/some/dir with blanks/script.command"));
    QFile args(tools.filePath("args"));
    ASSERT_TRUE(test::waitUntil([&] { return args.exists() && args.size() > 0; }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "-e|/some/dir with blanks/script.command|");
}

TEST(TerminalLauncher, AFileThatIsNotExecutableIsNoEmulator) {
    test::TemporaryHome tools;
    tools.write("x-terminal-emulator", "#!/bin/sh\n", false);
    TerminalLauncher launcher("x-terminal-emulator", {tools.path()});
    EXPECT_TRUE(launcher.findProgram().isEmpty());
    EXPECT_FALSE(launcher.openScript("/some/script.command"));
}
