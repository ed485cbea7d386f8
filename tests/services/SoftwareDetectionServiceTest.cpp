/*
 * Runs real zsh commands in a temporary home to check how a program is judged installed, which
 * version it reports and whether it is running. The detection service and the monitor share one
 * shell service, which the fixture points at a logging wrapper. A test awaits a query and compares
 * the answer with the logs: commands.log tells which shells were started, ran.log what ran inside
 * them. Stubs must be written before the query, since zsh reads .zshenv as it starts.
 */
#include "services/SoftwareDetectionService.h"
#include "services/ShellService.h"
#include "services/SoftwareMonitorService.h"
#include "support/TaskProbe.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

// The shell is started through a small wrapper that records each command, so a test sees
// which commands ran. Programs that cannot exist here (a model server, the agents) are
// functions of the test's own ~/.zshenv.
class DetectionTest : public testing::Test {
protected:
    DetectionTest() {
        // The wrapper logs its third argument, so the tests rely on the shell service passing the
        // command text in that place. With exec, zsh takes over the process and its output and
        // exit code reach the service unchanged.
        home.write(QStringLiteral("bin/recording-zsh"),
                   "#!/bin/sh\nprintf '%s\\n' \"$3\" >> \"$HOME/commands.log\"\nexec /bin/zsh \"$@\"\n",
                   true);
        shell.setShellProgram(home.filePath(QStringLiteral("bin/recording-zsh")));
    }

    // A log that does not exist yet reads as an empty list, so a test may count before the first
    // shell starts. A command containing a line break would count twice.
    QStringList commands() const {
        QFile log(home.filePath(QStringLiteral("commands.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    test::TemporaryHome home;
    ShellService shell{home.path()};
    SoftwareDetectionService detection{shell};
    SoftwareMonitorService monitor{shell};
};

} // namespace

TEST_F(DetectionTest, DetectionRule) {
    struct Case {
        const char* command;
        bool installed;
    };
    // Installed means exit code 0 and something other than blanks on standard output. A path
    // printed before exit 1 does not count, nor does one written to standard error with print -u2.
    const Case cases[] = {
        {"print /usr/local/bin/tool", true},
        {"true", false},
        {"print '   '", false},
        {"print /usr/bin/tool; exit 1", false},
        {"print -u2 /usr/bin/tool", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(test::awaitTask(detection.isInstalled(QString::fromUtf8(c.command))), c.installed);
    }
    EXPECT_EQ(commands().size(), int(std::size(cases)));

    EXPECT_FALSE(test::awaitTask(detection.isInstalled(QString())));
    EXPECT_EQ(commands().size(), int(std::size(cases))) << "an empty command must run nothing";

    shell.setShellProgram(home.filePath(QStringLiteral("no-such-shell")));
    EXPECT_FALSE(test::awaitTask(detection.isInstalled(QStringLiteral("print yes"))));
}

TEST_F(DetectionTest, DetectAllRunsEveryEntryInOneShell) {
    // Each detection command notes that it ran, so the order is seen inside the one shell.
    home.write(QStringLiteral(".zshenv"), "ran() { print -r -- $1 >> $HOME/ran.log; }\n");
    auto entry = [](const char* id, const char* detect) {
        SoftwareCatalogEntry e;
        e.id = QString::fromLatin1(id);
        e.detectCommand = QString::fromLatin1(detect);
        return e;
    };
    // Both entries with id "a" share one key of the result, and the later one decides: the first
    // prints /bin/a, the second nothing, so "a" is false. The empty command of "b" runs nothing
    // but still gets its false. The exit 1 of "c" must stay confined to that entry, or "d", "e"
    // and "f" would not run.
    const QList<SoftwareCatalogEntry> catalog{
        entry("a", "ran a; print /bin/a"),         entry("b", ""),
        entry("c", "ran c; print /bin/c; exit 1"), entry("a", "ran a2; true"),
        entry("d", "ran d; print -u2 /bin/d"),     entry("e", "ran e; print '   '"),
        entry("f", "ran f; print /bin/f")};
    const auto installed = test::awaitTask(detection.detectAll(catalog));
    const QHash<QString, bool> expected{{"a", false}, {"b", false}, {"c", false},
                                        {"d", false}, {"e", false}, {"f", true}};
    EXPECT_EQ(installed, expected);
    QFile ran(home.filePath(QStringLiteral("ran.log")));
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ran.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"a", "c", "a2", "d", "e", "f"}));
    EXPECT_EQ(commands().size(), 1) << "one login shell for the whole catalog";

    // Without a shell, nothing counts as installed.
    shell.setShellProgram(home.filePath(QStringLiteral("no-such-shell")));
    EXPECT_EQ(test::awaitTask(detection.detectAll({entry("f", "print /bin/f")})),
              (QHash<QString, bool>{{"f", false}}));
}

TEST_F(DetectionTest, Versions) {
    home.write(QStringLiteral(".zshenv"),
               "hermes() { [[ $1 == version ]] && print 'Hermes Agent v0.3\\nbuilt today'; }\n"
               "crewai() { print 'crewai 0.1'; return 1; }\n");
    // An unset version means no answer; an unset command means that no shell may be started.
    struct Case {
        const char* id;
        std::optional<QString> version;
        std::optional<QString> command;
    };
    // crewai prints a version but returns 1, so the text is dropped. The hermes answer keeps its
    // inner line break and loses the final one.
    const Case cases[] = {
        {"stable-diffusion", QStringLiteral("GUI App"), QStringLiteral("echo 'GUI App'")},
        {"hermes", QStringLiteral("Hermes Agent v0.3\nbuilt today"), QStringLiteral("hermes version")},
        {"crewai", std::nullopt, QStringLiteral("crewai --version")},
        {"ollama", std::nullopt, QStringLiteral("ollama --version")},
        {"comfyui", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int before = commands().size();
        EXPECT_EQ(test::awaitTask(detection.getVersion(QString::fromLatin1(c.id))), c.version);
        const QStringList ran = commands().mid(before);
        EXPECT_EQ(ran, c.command ? QStringList{*c.command} : QStringList{});
    }
}

TEST_F(DetectionTest, RunningChecks) {
    // Both stubs log their arguments. The pgrep one succeeds for a single name, openclaw-gatewa,
    // which is openclaw-gateway cut to 15 characters.
    home.write(
        QStringLiteral(".zshenv"),
        "curl() { print -r -- \"curl $*\" >> $HOME/ran.log; print '{\"version\":\"0.5.1\"}'; }\n"
        "pgrep() { print -r -- \"pgrep $*\" >> $HOME/ran.log; [[ $1 == -x && $2 == openclaw-gatewa ]]; }\n");
    const auto ran = [&] {
        QFile log(home.filePath(QStringLiteral("ran.log")));
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    struct Case {
        const char* name;
        QStringList ids;
        QMap<QString, bool> expected;
        QStringList commands;
        int shells;
    };
    const QString probe = QStringLiteral("curl -s http://localhost:11434/api/version");
    // ollama is asked through its HTTP probe before the pgrep calls, although it stands second in
    // the ids; the others follow in the order given. comfyui has no check, so it is false without
    // a command, and a list holding nothing else starts no shell.
    const Case cases[] = {
        {"ollama probed first",
         {"openclaw", "ollama", "comfyui", "hermes"},
         {{"ollama", true}, {"openclaw", true}, {"comfyui", false}, {"hermes", false}},
         {probe, "pgrep -x openclaw-gatewa", "pgrep -x hermes"},
         1},
        {"no ollama, no probe",
         {"stable-diffusion", "crewai"},
         {{"stable-diffusion", false}, {"crewai", false}},
         {"pgrep -x DiffusionBee", "pgrep -x crewai"},
         1},
        {"unknown only", {"comfyui"}, {{"comfyui", false}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = ran().size();
        const int shellsBefore = commands().size();
        EXPECT_EQ(test::awaitTask(monitor.checkAllStatus(c.ids)), c.expected);
        EXPECT_EQ(ran().mid(before), c.commands);
        EXPECT_EQ(commands().size() - shellsBefore, c.shells);
    }
    // Without a server answering, the probe says not running.
    home.write(QStringLiteral(".zshenv"), "curl() { return 7; }\n");
    // The new stub holds for shells started from here on. The single check and the batch must both
    // take curl's failure as not running.
    EXPECT_FALSE(test::awaitTask(monitor.isOllamaRunning()));
    EXPECT_EQ(test::awaitTask(monitor.checkAllStatus({"ollama"})), (QMap<QString, bool>{{"ollama", false}}));
}
