#include "services/OpenClawCommands.h"
#include "services/QQBotCommands.h"

#include "support/HomeLimitedPkill.h"
#include "support/OpenClawStandIn.h"

#include "services/ShellService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class OpenClawCommandsTest : public testing::Test {
protected:
    test::TemporaryHome home;
    test::TemporaryHome tools;
    ShellService shell{home.path()};

    void SetUp() override { test::installHomeLimitedPkill(home); }

    // A gateway as the stop command knows it by its command line...
    void startNamedGateway(QProcess& process) {
        process.setProcessEnvironment(test::environmentWithHome(home));
        // exec -a changes only the first argument, so the full command line reads
        // "openclaw-gateway 30" while the process name remains that of sleep. Only a match on the
        // command line can find it.
        process.start("/bin/bash", {"-c", "exec -a openclaw-gateway sleep 30"});
        ASSERT_TRUE(process.waitForStarted());
    }
    // ... and the program itself, known by its process name.
    void startProgram(QProcess& process) {
        // Linux takes the process name from the path that was started, so running sleep through
        // this link makes a process named openclaw.
        QFile::link("/usr/bin/sleep", tools.filePath("openclaw"));
        process.setProcessEnvironment(test::environmentWithHome(home));
        process.start(tools.filePath("openclaw"), {"30"});
        ASSERT_TRUE(process.waitForStarted());
    }
    static bool ends(QProcess& process) {
        // QProcess notices the end of its child while events are processed, so the state has to be
        // polled over time; a single look could still say Running.
        return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 3s);
    }
};

} // namespace

TEST_F(OpenClawCommandsTest, AnUnbracketedPatternKillsItsOwnShell) {
    // Why the stop command brackets its pattern: this form ends by SIGTERM before its later steps.
    QElapsedTimer clock;
    clock.start();
    // pkill -f compares whole command lines, and the shell started with this text carries the
    // pattern in its own. A bracketed pattern such as [o]penclaw matches "openclaw" but not its
    // own spelling, which is how the shell survives.
    const qint32 status = test::await(shell.runWithStreaming(
        "pkill -f kavoro-self-matching-pattern 2>/dev/null; touch ~/after; sleep 1", [](const QString&) {}));
    // 15 is the number of SIGTERM. The missing file and the time below one second show that
    // neither touch nor sleep was reached.
    EXPECT_EQ(status, 15);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(QFile::exists(home.filePath("after")));
}

TEST_F(OpenClawCommandsTest, StopGatewaysEndsBothKindsAndKeepsItsWait) {
    QProcess gateway;
    QProcess program;
    startNamedGateway(gateway);
    startProgram(program);
    // A failed ASSERT inside a helper leaves only that helper, so the test checks here that both
    // processes really run before it stops them.
    ASSERT_EQ(gateway.state(), QProcess::Running);
    ASSERT_EQ(program.state(), QProcess::Running);

    QElapsedTimer clock;
    clock.start();
    QString output;
    const qint32 status = test::await(shell.runWithStreaming(OpenClawCommands::stopGateways(),
                                                             [&](const QString& chunk) { output += chunk; }));

    EXPECT_EQ(status, 0);
    // The command includes a pause of a second, giving processes time to go before a following
    // step relies on it.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(ends(gateway));
    EXPECT_TRUE(ends(program));
}

// pkill exits with 1 when nothing matches. The command must still report 0, since having nothing
// to stop is no failure.
TEST_F(OpenClawCommandsTest, StopGatewaysWithNothingRunningStillWaits) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(test::await(shell.runWithStreaming(OpenClawCommands::stopGateways(), [](const QString&) {})),
              0);
    EXPECT_GE(clock.elapsed(), 1000);
}

TEST_F(OpenClawCommandsTest, RestartEndsOnlyTheListenerAndStartsTheGatewayInTheBackground) {
    home.write(".openclaw/bin/openclaw", "#!/bin/bash\necho \"started $1\"\ntouch ~/gateway-ran\nsleep 3\n",
               true);
    QProcess listener;
    listener.start(KAVORO_PORT_LISTENER_PATH, {"18789"});
    ASSERT_TRUE(listener.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return listener.readAllStandardOutput().contains("listening"); }))
        << "port 18789 is taken";
    QProcess client;
    // Holds an open connection to the port for about ten seconds (100 rounds of 0.1 s). A search
    // for every process using the port would find it too, so its survival shows that only
    // listeners are ended. Exit code 9 marks a failed connection.
    client.start(
        "/bin/zsh",
        {"-fc",
         "zmodload zsh/net/tcp; ztcp 127.0.0.1 18789 || exit 9; for i in {1..100}; do sleep 0.1; done"});
    ASSERT_TRUE(client.waitForStarted());
    // Leaves time for a failed connection to end the client, so the check below means that it is
    // connected.
    test::spin(300ms);
    ASSERT_EQ(client.state(), QProcess::Running);

    // The old command appended to a log directory the program never creates: the redirection
    // failed and no gateway started.
    const QString oldRestart =
        QStringLiteral("nohup ~/.openclaw/bin/openclaw gateway >> ~/.openclaw/logs/gateway.log 2>&1 &");
    test::await(shell.run(oldRestart));
    test::spin(300ms);
    EXPECT_FALSE(QFile::exists(home.filePath("gateway-ran")));

    // Now the directory is made first.
    QElapsedTimer clock;
    clock.start();
    test::await(shell.run(OpenClawCommands::restartGatewayInBackground()));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 3000); // the shell does not wait for the gateway
    EXPECT_TRUE(ends(listener));
    EXPECT_EQ(client.state(), QProcess::Running);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.filePath("gateway-ran")); }));
    // The marker has to go, or the wait after the second restart would be satisfied by the first
    // one.
    QFile::remove(home.filePath("gateway-ran"));

    home.write(".openclaw/logs/gateway.log", "earlier\n");
    test::await(shell.run(OpenClawCommands::restartGatewayInBackground()));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.filePath("gateway-ran")); }));
    QFile log(home.filePath(".openclaw/logs/gateway.log"));
    ASSERT_TRUE(test::waitUntil([&] {
        log.open(QIODevice::ReadOnly);
        // "earlier\n" is 8 bytes long, so a longer file that still begins with it proves that the
        // restart appends to the log instead of replacing it.
        const bool appended = log.readAll().startsWith("earlier\n") && log.size() > 8;
        log.close();
        return appended;
    }));
    client.kill();
    client.waitForFinished();
}

namespace {

// One command in its old and present form. The old one is expected to fail with the program at its
// fixed path; printsSomething tells whether the present one must produce output or stay silent.
struct ProgramCase {
    const char* name;
    QString oldCommand;
    QString command;
    bool printsSomething;
};

} // namespace

// The vendor's layout: the program at the fixed path only, its own Node beside it and an older
// one first on the search path. Every command finds the program and its runtime; the old ones
// (bare `openclaw`, or the fixed path without the runtime) failed. An npm install on the search
// path works as well.
TEST(OpenClawProgramResolution, EveryCommandFindsTheProgramAndItsRuntime) {
    const ProgramCase cases[] = {
        {"approvals",
         QStringLiteral("oc=\"$HOME/.openclaw/bin/openclaw\"; [ -x \"$oc\" ] || oc=openclaw; "
                        "\"$oc\" approvals --help >/dev/null 2>&1"),
         OpenClawCommands::approvalsHelp(), false},
        {"qq plugin install",
         QStringLiteral("openclaw plugins install @tencent-connect/openclaw-qqbot@latest"),
         QQBotCommands::builtInPluginInstall(), true},
        {"detection", QStringLiteral("which openclaw"), OpenClawCommands::detect(), true},
        {"version", QStringLiteral("openclaw --version"), OpenClawCommands::version(), true},
    };
    for (const bool onSearchPath : {false, true}) {
        for (const ProgramCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onSearchPath ? ", on the search path" : ", fixed path"));
            test::TemporaryHome home;
            test::OpenClawStandIn openclaw(home);
            if (onSearchPath)
                openclaw.installOnSearchPathOnly();
            auto shell = openclaw.makeShell();
            // The old forms are run only for the fixed path, because with the program on the
            // search path a bare name can be found.
            if (!onSearchPath) {
                EXPECT_NE(test::await(shell->run(c.oldCommand)).exitCode, 0) << "the old command";
            }
            const ShellResult result = test::await(shell->run(c.command));
            EXPECT_EQ(result.exitCode, 0) << qPrintable(result.error);
            EXPECT_EQ(!result.output.trimmed().isEmpty(), c.printsSomething) << qPrintable(result.output);
        }
    }
    // With no program in either place detection has to fail with 1, which shows that its success
    // above is not unconditional.
    test::TemporaryHome empty;
    test::OpenClawStandIn missing(empty, false);
    EXPECT_EQ(test::await(missing.makeShell()->run(OpenClawCommands::detect())).exitCode, 1);
}

// The gateway holds its port in more than one process; zsh does not split `$old` into words, so
// the old restart ended none of them ("illegal pid").
TEST(OpenClawRestart, EndsEveryListenerOfTheGateway) {
    test::TemporaryHome home;
    test::OpenClawStandIn openclaw(home);
    auto shell = openclaw.makeShell();
    // The start command is put after the step that resolves the program, in the same shell line,
    // so that what the first part sets is still there for the second.
    const QString start = OpenClawCommands::resolveProgram() + QStringLiteral("; ") +
                          OpenClawCommands::startGatewayAndConfirm(QStringLiteral("~/.openclaw/gateway.log"));
    ASSERT_EQ(test::await(shell->run(start)).exitCode, 0);
    const QString listeners = QStringLiteral("lsof -nP -t -iTCP:%1 -sTCP:LISTEN").arg(openclaw.port());
    const QStringList pids = test::await(shell->run(listeners)).output.split('\n', Qt::SkipEmptyParts);
    // With a single process ID there would be nothing to split, and the old command would work. At
    // least two are needed for this test to show the difference.
    ASSERT_GE(pids.size(), 2) << qPrintable(pids.join(' '));
    const QList<qint64> gateways = openclaw.processesWith(QStringLiteral("openclaw-gateway"));

    // awk drops the IDs 0 and 1. What remains is one string with line feeds, which zsh passes to
    // kill as a single argument.
    const QString oldRestart =
        QStringLiteral("old=$(lsof -nP -t -iTCP:%1 -sTCP:LISTEN 2>/dev/null | awk '$1 > 1'); "
                       "[ -n \"$old\" ] && kill $old; sleep 1")
            .arg(openclaw.port());
    const ShellResult old = test::await(shell->run(oldRestart));
    EXPECT_TRUE(old.error.contains(QStringLiteral("illegal pid"))) << qPrintable(old.error);
    // The same list as before the old command means that no gateway process ended and none was
    // added. The processes found in pids are therefore still there for the present command to end.
    EXPECT_EQ(openclaw.processesWith(QStringLiteral("openclaw-gateway")), gateways) << "nothing ended";

    test::await(shell->run(OpenClawCommands::restartGatewayInBackground()));
    for (const QString& pid : pids)
        EXPECT_FALSE(test::OpenClawStandIn::isRunning(pid.toLongLong())) << qPrintable(pid);
    // The first start is the one made at the top of the test; the old command contains no start,
    // so the second must come from the restart.
    EXPECT_TRUE(test::waitUntil([&] { return openclaw.gatewayStarts() == 2; }, 10s));
}

TEST(OpenClawFailureLine, TheLineThatSaysWhatFailed) {
    // Text after "Reason:" is preferred and loses its prefix; otherwise a line that states an
    // error is taken whole, even between notices. Standard output is used when standard error is
    // empty or holds only the retry notice, and it is trimmed: "\n  only this\n" gives "only
    // this". Blank input on both sides gives an empty string.
    const struct {
        const char* name;
        QString error;
        QString output;
        QString expected;
    } cases[] = {
        {"six lines after a retry notice",
         QStringLiteral(
             "openclaw: Retrying with \"/home/u/.openclaw/node/bin/node\" (private OpenClaw runtime; "
             "current Node failed runtime admission).\n"
             "[openclaw] The CLI command failed.\n"
             "[openclaw] Reason: cannot store exec approvals in /home/u/.openclaw/state\n"
             "[openclaw] Debug: set OPENCLAW_DEBUG=1 to include the stack trace.\n"
             "[openclaw] Try: openclaw doctor\n"
             "[openclaw] Help: openclaw --help\n"),
         QString(), QStringLiteral("cannot store exec approvals in /home/u/.openclaw/state")},
        {"one line",
         QStringLiteral("Failed to parse approvals JSON: SyntaxError: JSON5: invalid character\n"), QString(),
         QStringLiteral("Failed to parse approvals JSON: SyntaxError: JSON5: invalid character")},
        {"an error among notices", QStringLiteral("notice one\nError: the store is locked\nnotice two"),
         QString(), QStringLiteral("Error: the store is locked")},
        {"nothing on standard error", QString(), QStringLiteral("\n  only this\n"),
         QStringLiteral("only this")},
        {"only the retry notice",
         QStringLiteral(
             "openclaw: Retrying with \"/x/node\" (PATH; current Node failed runtime admission).\n"),
         QStringLiteral("stored nothing"), QStringLiteral("stored nothing")},
        {"nothing at all", QString(), QStringLiteral(" \n"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenClawCommands::failureLine(c.error, c.output), c.expected);
    }
}
