#include "services/HermesChatLauncher.h"

#include "platform/TerminalLauncher.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavoro;

namespace {

// A stand-in terminal emulator: records its arguments, one per line, and runs the script it
// was given with `-e`, the way a real emulator would.
const QByteArray fakeTerminal =
    "#!/bin/bash\n"
    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/terminal-args\"\n"
    "[ \"$1\" = -e ] && TERM=dumb \"$2\" > \"$(dirname \"$0\")/script-output\" 2>&1\n";

class HermesChatLauncherTest : public testing::Test {
protected:
    test::TemporaryHome tools; // the fake terminal's directory
    test::TemporaryHome launcherDir;
    TerminalLauncher terminal{"x-terminal-emulator", {tools.path()}};
    HermesChatLauncher launcher{launcherDir.path(), terminal};

    void SetUp() override { tools.write("x-terminal-emulator", fakeTerminal, true); }

    QByteArray readTool(const QString& name) {
        QFile file(tools.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(HermesChatLauncherTest, LauncherTextIsTheSixLines) {
    const QString expected = QString::fromUtf8(
        "#!/bin/bash\n"
        "# 切换当前终端窗口为 Pro（深色）profile\n"
        "osascript -e 'tell application \"Terminal\" to set current settings of front window to settings set "
        "\"Pro\"' 2>/dev/null\n"
        "export PATH=\"/home/lin/.local/bin:$PATH\"\n"
        "clear\n"
        "hermes chat");
    EXPECT_EQ(HermesChatLauncher::launcherText("/home/lin"), expected);
    EXPECT_EQ(launcher.launcherPath(), launcherDir.filePath("hermes-chat.command"));
    EXPECT_EQ(HermesChatLauncher::shared().launcherPath(), QString("/tmp/hermes-chat.command"));
}

TEST_F(HermesChatLauncherTest, WritesExecutableScriptAndRunsHermesChatInTheTerminal) {
    // An older launcher of an earlier chat is replaced.
    launcherDir.write("hermes-chat.command", "old");
    test::TemporaryHome user;
    user.write(".local/bin/hermes", "#!/bin/bash\necho \"hermes $*\"\n", true);

    ASSERT_TRUE(launcher.open(user.path()));
    const QString path = launcher.launcherPath();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), HermesChatLauncher::launcherText(user.path()).toUtf8());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    ASSERT_TRUE(test::waitUntil([&] { return readTool("script-output").contains("hermes chat"); }))
        << readTool("script-output").constData();
    EXPECT_EQ(readTool("terminal-args"), "-e\n" + path.toUtf8() + "\n");
    // The Terminal-specific line fails without a word on a system without osascript.
    EXPECT_FALSE(readTool("script-output").contains("osascript"));
}

TEST_F(HermesChatLauncherTest, HomePathWithShellCharactersStaysOnePath) {
    test::TemporaryHome parent;
    const QString home = parent.filePath("we\"ird $HOME `x` \\dir");
    ASSERT_TRUE(QDir().mkpath(home + "/.local/bin"));
    QFile tool(home + "/.local/bin/hermes");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/bash\necho \"found hermes $*\"\n");
    tool.close();
    tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);

    ASSERT_TRUE(launcher.open(home));
    EXPECT_TRUE(test::waitUntil([&] { return readTool("script-output").contains("found hermes chat"); }))
        << readTool("script-output").constData();
}

TEST_F(HermesChatLauncherTest, NothingOpensWhenTheScriptCannotBeWritten) {
    HermesChatLauncher nowhere(launcherDir.filePath("missing/dir"), terminal);
    EXPECT_FALSE(nowhere.open("/home/lin"));
    test::spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFile::exists(tools.filePath("terminal-args")));
}

TEST_F(HermesChatLauncherTest, WithoutATerminalEmulatorTheScriptIsWrittenButNotOpened) {
    test::TemporaryHome empty;
    TerminalLauncher none("x-terminal-emulator", {empty.path()});
    EXPECT_TRUE(none.findProgram().isEmpty());
    HermesChatLauncher noTerminal(launcherDir.path(), none);
    EXPECT_FALSE(noTerminal.open("/home/lin"));
    EXPECT_TRUE(QFile::exists(noTerminal.launcherPath()));
}
