#include "services/OpenClawCommands.h"

#include "support/HomeLimitedPkill.h"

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
        process.start("/bin/bash", {"-c", "exec -a openclaw-gateway sleep 30"});
        ASSERT_TRUE(process.waitForStarted());
    }
    // ... and the program itself, known by its process name.
    void startProgram(QProcess& process) {
        QFile::link("/usr/bin/sleep", tools.filePath("openclaw"));
        process.setProcessEnvironment(test::environmentWithHome(home));
        process.start(tools.filePath("openclaw"), {"30"});
        ASSERT_TRUE(process.waitForStarted());
    }
    static bool ends(QProcess& process) {
        return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 3s);
    }
};

} // namespace

TEST_F(OpenClawCommandsTest, AnUnbracketedPatternKillsItsOwnShell) {
    // Why the stop command brackets its pattern: this form ends by SIGTERM before its later steps.
    QElapsedTimer clock;
    clock.start();
    const qint32 status = test::await(shell.runWithStreaming(
        "pkill -f kavoro-self-matching-pattern 2>/dev/null; touch ~/after; sleep 1", [](const QString&) {}));
    EXPECT_EQ(status, 15);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(QFile::exists(home.filePath("after")));
}

TEST_F(OpenClawCommandsTest, StopGatewaysEndsBothKindsAndKeepsItsWait) {
    QProcess gateway;
    QProcess program;
    startNamedGateway(gateway);
    startProgram(program);
    ASSERT_EQ(gateway.state(), QProcess::Running);
    ASSERT_EQ(program.state(), QProcess::Running);

    QElapsedTimer clock;
    clock.start();
    QString output;
    const qint32 status = test::await(shell.runWithStreaming(OpenClawCommands::stopGateways(),
                                                             [&](const QString& chunk) { output += chunk; }));

    EXPECT_EQ(status, 0);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(ends(gateway));
    EXPECT_TRUE(ends(program));
}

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
    client.start(
        "/bin/zsh",
        {"-fc",
         "zmodload zsh/net/tcp; ztcp 127.0.0.1 18789 || exit 9; for i in {1..100}; do sleep 0.1; done"});
    ASSERT_TRUE(client.waitForStarted());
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
    QFile::remove(home.filePath("gateway-ran"));

    home.write(".openclaw/logs/gateway.log", "earlier\n");
    test::await(shell.run(OpenClawCommands::restartGatewayInBackground()));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.filePath("gateway-ran")); }));
    QFile log(home.filePath(".openclaw/logs/gateway.log"));
    ASSERT_TRUE(test::waitUntil([&] {
        log.open(QIODevice::ReadOnly);
        const bool appended = log.readAll().startsWith("earlier\n") && log.size() > 8;
        log.close();
        return appended;
    }));
    client.kill();
    client.waitForFinished();
}
