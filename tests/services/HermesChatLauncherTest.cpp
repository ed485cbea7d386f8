/*
 * Follows a Hermes chat from the launcher's script text to a script running in a terminal, with a
 * fake emulator in a temporary directory. The fixture points a TerminalLauncher at that directory
 * and hands it to the launcher, so open() writes hermes-chat.command and the fake runs it, leaving
 * terminal-args and script-output beside itself. Tests of a successful start poll for
 * script-output, because the terminal runs on its own. Tests of a refusal check the thrown text,
 * and those that must open nothing also pause before checking that terminal-args is absent.
 */
#include "services/HermesChatLauncher.h"

#include "platform/TerminalLauncher.h"
#include "services/HermesLaunchError.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kavoro;

namespace {

// A stand-in terminal emulator: records its arguments, one per line, and runs the script it
// was given with `-e`, the way a real emulator would.
const QByteArray fakeTerminal =
    "#!/bin/bash\n"
    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/terminal-args\"\n"
    "[ \"$1\" = -e ] && TERM=dumb \"$2\" > \"$(dirname \"$0\")/script-output\" 2>&1\n";

// What open() threw, or "" when it opened the chat.
QString failureOf(const HermesChatLauncher& launcher) {
    // Only HermesLaunchError becomes text; another exception passes through and fails the test.
    // The home path needn't exist, as no caller expects the script to run.
    try {
        launcher.open("/home/lin");
    } catch (const HermesLaunchError& e) {
        return e.displayText();
    }
    return {};
}

// Member order matters: terminal is built from the path of tools, and launcher from launcherDir
// and terminal. Destruction runs in reverse, so the directories outlast the objects using them.
// Each test gets a new set.
class HermesChatLauncherTest : public testing::Test {
protected:
    test::TemporaryHome tools; // the fake terminal's directory
    test::TemporaryHome launcherDir;
    TerminalLauncher terminal{QStringList{tools.path()}};
    HermesChatLauncher launcher{launcherDir.path(), terminal};

    // The terminal object already exists when this file is written, so the emulator has to be
    // looked up when needed, not at construction.
    void SetUp() override { tools.write("x-terminal-emulator", fakeTerminal, true); }

    // A file that isn't there yet reads as empty, which lets waitUntil poll before the fake
    // terminal has written anything.
    QByteArray readTool(const QString& name) {
        QFile file(tools.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(HermesChatLauncherTest, LauncherTextIsTheSixLines) {
    // The home path appears only in the PATH line, while $PATH stays literal for bash to expand.
    // The last line has no line end.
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
    // The app's launcher lives in the user's private runtime directory, not in the shared /tmp.
    EXPECT_EQ(HermesChatLauncher::shared().launcherPath(),
              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/hermes-chat.command");
    EXPECT_FALSE(HermesChatLauncher::shared().launcherPath().startsWith("/tmp/hermes"));
}

TEST_F(HermesChatLauncherTest, WritesExecutableScriptAndRunsHermesChatInTheTerminal) {
    // An older launcher of an earlier chat is replaced.
    launcherDir.write("hermes-chat.command", "old");
    test::TemporaryHome user;
    // Echoes its arguments, so "hermes chat" in the output proves both that this program was found
    // through PATH and that it was given chat.
    user.write(".local/bin/hermes", "#!/bin/bash\necho \"hermes $*\"\n", true);

    launcher.open(user.path());
    const QString path = launcher.launcherPath();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), HermesChatLauncher::launcherText(user.path()).toUtf8());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type but keeps the special bits, so 0100755 becomes 0755 and a stray
    // setuid or sticky bit would fail. The execute bit is needed because the terminal runs the
    // file directly.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    ASSERT_TRUE(test::waitUntil([&] { return readTool("script-output").contains("hermes chat"); }))
        << readTool("script-output").constData();
    // The fake writes its arguments before it starts the script, so this file is complete once
    // script output has been seen.
    EXPECT_EQ(readTool("terminal-args"), "-e\n" + path.toUtf8() + "\n");
    // The Terminal-specific line fails without a word on a system without osascript.
    EXPECT_FALSE(readTool("script-output").contains("osascript"));
}

TEST_F(HermesChatLauncherTest, HomePathWithShellCharactersStaysOnePath) {
    test::TemporaryHome parent;
    // The directory is really named we"ird $HOME `x` \dir. All four special characters keep their
    // meaning inside the double quotes of the PATH line, so unescaped, $HOME would expand and `x`
    // would run as a command.
    const QString home = parent.filePath("we\"ird $HOME `x` \\dir");
    ASSERT_TRUE(QDir().mkpath(home + "/.local/bin"));
    QFile tool(home + "/.local/bin/hermes");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // The word "found" tells this program apart from another hermes that the machine may have on
    // its PATH.
    tool.write("#!/bin/bash\necho \"found hermes $*\"\n");
    tool.close();
    tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);

    launcher.open(home);
    EXPECT_TRUE(test::waitUntil([&] { return readTool("script-output").contains("found hermes chat"); }))
        << readTool("script-output").constData();
}

TEST_F(HermesChatLauncherTest, NothingOpensWhenTheScriptCannotBeWritten) {
    HermesChatLauncher nowhere(launcherDir.filePath("missing/dir"), terminal);
    // A missing directory isn't created; it is refused with the same message as one that others
    // can use.
    EXPECT_EQ(failureOf(nowhere), "无法打开 Hermes 对话：启动脚本的目录 " +
                                      launcherDir.filePath("missing/dir") +
                                      " 不是只属于当前用户的目录，为安全起见没有写入。");
    // Gives a terminal started by mistake time to leave terminal-args, the first thing the fake
    // writes.
    test::spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFile::exists(tools.filePath("terminal-args")));
}

TEST_F(HermesChatLauncherTest, WithoutATerminalEmulatorTheScriptIsWrittenButNotOpened) {
    test::TemporaryHome empty;
    // Searches only the empty directory, so emulators installed on the machine don't count.
    TerminalLauncher none(QStringList{empty.path()});
    EXPECT_TRUE(none.findPrograms().isEmpty());
    HermesChatLauncher noTerminal(launcherDir.path(), none);
    EXPECT_TRUE(failureOf(noTerminal)
                    .startsWith("无法打开 Hermes 对话：未找到终端程序（已查找 x-terminal-emulator、"));
    // The script is written before the terminal is looked up, so it remains after the failure.
    EXPECT_TRUE(QFile::exists(noTerminal.launcherPath()));
}

// Another local user can create names in a shared directory. A link planted there would make
// the atomic writer replace the link's target, and re-pointing it later would make the
// terminal run that user's script; a planted file would be run or block the chat.
TEST_F(HermesChatLauncherTest, RefusesWhatAnotherUserCouldHavePlanted) {
    test::TemporaryHome shared;
    // Mode 01777 is that of /tmp: everyone may create names, and the sticky bit limits who may
    // remove them.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    HermesChatLauncher inShared(shared.path(), terminal);
    EXPECT_TRUE(failureOf(inShared).contains("不是只属于当前用户的目录"))
        << "a directory others can write to";
    EXPECT_FALSE(QFile::exists(inShared.launcherPath()));

    test::TemporaryHome victim;
    victim.write("private.txt", "the user's own file");
    struct Case {
        const char* name;
        std::function<void(const QString&)> plant;
    };
    // The link to nowhere is a case of its own because QFile::exists follows links and reports
    // false for it, as if the name were free.
    const Case cases[] = {
        {"link to a private file",
         [&](const QString& path) { QFile::link(victim.filePath("private.txt"), path); }},
        {"link to nowhere", [&](const QString& path) { QFile::link(victim.filePath("later.sh"), path); }},
        {"a directory", [](const QString& path) { QDir().mkpath(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new private directory for each case passes the directory check, so the refusal must
        // come from the planted entry itself.
        test::TemporaryHome dir;
        HermesChatLauncher planted(dir.path(), terminal);
        c.plant(planted.launcherPath());
        EXPECT_EQ(failureOf(planted), "无法打开 Hermes 对话：" + planted.launcherPath() +
                                          " 是链接、目录或其他用户的文件，为安全起见没有覆盖。");
        QFile original(victim.filePath("private.txt"));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), "the user's own file");
        // Writing through the dangling link would have created this target.
        EXPECT_FALSE(QFile::exists(victim.filePath("later.sh")));
    }
    // One pause covers all the cases above, since they share the fixture's terminal.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(QFile::exists(tools.filePath("terminal-args"))) << "nothing was opened";

    // A file of another user, which root could otherwise simply replace.
    if (::geteuid() == 0) {
        test::TemporaryHome dir;
        HermesChatLauncher planted(dir.path(), terminal);
        dir.write("hermes-chat.command", "#!/bin/sh\necho theirs\n", true);
        // Giving a file to another user takes root, which is why this part runs only with
        // effective id 0.
        ASSERT_EQ(::chown(QFile::encodeName(planted.launcherPath()).constData(), 65534, 65534), 0);
        EXPECT_TRUE(failureOf(planted).contains("其他用户的文件"));
        QFile theirs(planted.launcherPath());
        ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
        EXPECT_EQ(theirs.readAll(), "#!/bin/sh\necho theirs\n");
    }
}
