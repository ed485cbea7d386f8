#include "services/OpenClawCommands.h"
#include "services/OpenClawService.h"
#include "services/QQBotCommands.h"
#include "services/ShellService.h"
#include "services/SoftwareMonitorService.h"
#include "services/WeChatCommands.h"

#include "support/DevServiceProcess.h"
#include "support/OpenClawStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The order is install, channel, stop, start. Other tests here pick steps by index (1, 2 and 3),
// so a step inserted in between would make them test the wrong command.
TEST(QQBotCommands, FourStepsWithTheSecretOnlyInTheEnvironment) {
    const QQBotCredentials credentials{QStringLiteral("12345678"), QStringLiteral("abcdefghij0123456789")};
    const auto steps = QQBotCommands::steps(QString(), credentials);
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[0].desc, QStringLiteral("安装 QQ 机器人插件"));
    EXPECT_EQ(steps[0].cmd, QQBotCommands::builtInPluginInstall());
    EXPECT_TRUE(steps[0].cmd.endsWith(
        QStringLiteral("\"$oc\" plugins install @tencent-connect/openclaw-qqbot@latest")));
    EXPECT_EQ(steps[1].desc, QStringLiteral("添加 QQ 机器人频道"));
    EXPECT_TRUE(steps[1].cmd.endsWith(
        QStringLiteral("printf '%s' \"$KAVORO_QQBOT_CHANNEL\" | \"$oc\" config patch --stdin")));
    // The command only names the variable, which the shell expands for its printf; the JSON itself
    // is in the step's environment, with the channel nested under channels.qqbot. The comparison
    // below is on the whole object, so an extra or missing key fails it.
    const QJsonObject channel =
        QJsonDocument::fromJson(steps[1].environment.value(QQBotCommands::channelVariable).toUtf8())
            .object()
            .value(QStringLiteral("channels"))
            .toObject()
            .value(QStringLiteral("qqbot"))
            .toObject();
    EXPECT_EQ(channel, (QJsonObject{{"enabled", true},
                                    {"dmPolicy", "open"},
                                    {"allowFrom", QJsonArray{"openclaw:approval-disabled"}},
                                    {"appId", credentials.appId},
                                    {"clientSecret", credentials.appSecret}}));
    EXPECT_EQ(steps[2].desc, QStringLiteral("停止旧网关"));
    EXPECT_EQ(steps[3].desc, QStringLiteral("启动网关"));
    for (const ConnectionStep& step : steps) {
        SCOPED_TRACE(qPrintable(step.desc));
        EXPECT_FALSE(step.cmd.contains(credentials.appSecret));
        EXPECT_FALSE(step.cmd.contains(credentials.appId));
    }
    // Only an empty string selects the built-in command. One made of blanks counts as given and is
    // passed on unchanged, and the WeChat install below follows the same rule.
    EXPECT_EQ(QQBotCommands::steps(QStringLiteral("   "), credentials)[0].cmd, QStringLiteral("   "));
}

TEST(WeChatCommands, FixedCommands) {
    for (const QString& command :
         {WeChatCommands::stopOldGateway(), WeChatCommands::login(), WeChatCommands::startGateway()}) {
        // resolveProgram() is shell text that sets $oc, so it has to come first in the same
        // command line as whatever uses "$oc".
        EXPECT_TRUE(command.startsWith(OpenClawCommands::resolveProgram() + QStringLiteral("; ")));
    }
    EXPECT_TRUE(WeChatCommands::login().endsWith(
        QStringLiteral("\"$oc\" channels login --channel openclaw-weixin 2>&1")));
    EXPECT_EQ(
        WeChatCommands::checkGatewayStatus(),
        QStringLiteral("sleep 3 && tail -20 ~/.openclaw/gateway.log 2>/dev/null || echo '无法读取日志'"));
    EXPECT_EQ(WeChatCommands::install(QStringLiteral(" "), QStringLiteral("http://x")), QStringLiteral(" "));
    EXPECT_EQ(WeChatCommands::install(QStringLiteral("echo hi"), QStringLiteral("http://x")),
              QStringLiteral("echo hi"));
    EXPECT_TRUE(
        WeChatCommands::install(QString(), QStringLiteral("http://h:1"))
            .contains(QStringLiteral("curl -fSL http://h:1/api/v1/software/files/weixin/download -o ")));
}

// Starts a process of this home whose command line is `name` and that runs for a while.
void startVictim(ShellService& shell, const QString& name, bool ignoresTerm = false) {
    // A signal that is ignored stays ignored across exec, so the trap set in zsh still holds for
    // the sleep that replaces it.
    const QString trap = ignoresTerm ? QStringLiteral("trap \"\" TERM; ") : QString();
    // exec -a sets the name the process shows, so the sleep appears as, for example,
    // "openclaw-gateway 60". nohup, the redirections and & let run() return while it lives on.
    const auto result = await(
        shell.run(QStringLiteral("nohup zsh -c '%1exec -a %2 sleep 60' >/dev/null 2>&1 &").arg(trap, name)));
    // A failed assertion leaves only this helper and not the test that called it; the callers go
    // on to wait for the process themselves.
    ASSERT_EQ(result.exitCode, 0);
}

// The stop steps stop gateways of both forms (a current release names its process
// "openclaw-gateway"), never their own shell, and say "旧网关已停止" only when it is true.
TEST(ChatChannelStopCommands, StopBothFormsAndTellTheTruth) {
    // The pattern needs a blank between the two words, so it finds "openclaw gateway" but not
    // "openclaw-gateway". The brackets keep pkill -f from matching the shell that runs it, whose
    // command line holds "[o]penclaw" and not "openclaw".
    const QString qqOld =
        QStringLiteral("pkill -f '[o]penclaw gateway' 2>/dev/null; sleep 1; echo '旧网关已停止'");
    const QString weChatOld =
        QStringLiteral("export PATH=\"$HOME/.openclaw/node/bin:$PATH\" && "
                       "$HOME/.openclaw/bin/openclaw gateway stop 2>/dev/null; sleep 1; "
                       "echo '旧网关已停止'");
    const struct {
        const char* name;
        QString command;
        bool stopsBoth;
    } cases[] = {
        {"qq stop", QQBotCommands::steps(QString(), {})[2].cmd, true},
        {"wechat stop", WeChatCommands::stopOldGateway(), true},
        {"old qq stop", qqOld, false},
        {"old wechat stop", weChatOld, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        OpenClawStandIn openclaw(home);
        auto shell = openclaw.makeShell();
        startVictim(*shell, QStringLiteral("openclaw-gateway"));
        startVictim(*shell, QStringLiteral("\"openclaw gateway\""));
        // Both processes must be visible first. A stop step that ran before them would find
        // nothing to stop, and they would still appear afterwards.
        ASSERT_TRUE(waitUntil([&] {
            return !openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty() &&
                   !openclaw.processesWith(QStringLiteral("openclaw gateway")).isEmpty();
        }));

        QString output;
        const qint32 status =
            await(shell->runWithStreaming(c.command, [&](const QString& chunk) { output += chunk; }));
        // The old forms say it too, while a gateway still runs.
        EXPECT_EQ(status, 0) << qPrintable(output);
        EXPECT_TRUE(output.contains(QStringLiteral("旧网关已停止"))) << qPrintable(output);
        // For the old commands running into this limit is the expected result, so it is kept
        // short.
        const bool bothGone = waitUntil(
            [&] {
                return openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty() &&
                       openclaw.processesWith(QStringLiteral("openclaw gateway")).isEmpty();
            },
            std::chrono::milliseconds(1500));
        EXPECT_EQ(bothGone, c.stopsBoth);
        // The old commands leave a process behind that would run for up to a minute, beyond the
        // life of this row's home.
        openclaw.stopProcesses();
    }
}

TEST(ChatChannelStopCommands, AGatewayThatWillNotStopIsReported) {
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    auto shell = openclaw.makeShell();
    // With TERM ignored, the process outlasts an ordinary request to stop, which is the case the
    // message is about.
    startVictim(*shell, QStringLiteral("openclaw-gateway"), true);
    ASSERT_TRUE(
        waitUntil([&] { return !openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty(); }));
    QString output;
    const qint32 status = await(shell->runWithStreaming(OpenClawCommands::stopGatewaysAndConfirm(),
                                                        [&](const QString& chunk) { output += chunk; }));
    // Both the status and the text have to tell of the failure: a caller may look at either one.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(output.contains(QStringLiteral("旧网关仍在运行"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("旧网关已停止")));
}

// The gateway started in the background, as a launcher that runs until it is stopped.
QString backgroundGateway() {
    // Because of the & the command returns 0 at once, whether or not the gateway comes up. Callers
    // therefore wait until they see it running.
    return OpenClawCommands::resolveProgram() + QStringLiteral("; nohup \"$oc\" gateway >/dev/null 2>&1 &");
}

// Empty credentials will do, since only the start step is used.
QString qqStartStep() {
    return QQBotCommands::steps(QString(), {})[3].cmd;
}

// A missing log reads as an empty string, so a check that some text is absent passes then too; the
// tests first make sure that the log has content.
QString readLog(const TemporaryHome& home) {
    QFile file(home.filePath(QStringLiteral(".openclaw/gateway.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Blocks for up to a second. A true result means that something accepts connections on the port,
// not which process it is.
bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// A second gateway refuses once the first owns the state: the old start step said it had
// started all the same.
TEST(ChatChannelStartCommands, AGatewayThatDidNotStartIsNotReportedAsStarted) {
    const QString qqStart = qqStartStep();
    // The echo depends only on sleep succeeding. The gateway runs in the background and its own
    // exit status is not looked at, so the message appears in either case.
    const QString qqOldStart = QStringLiteral(
        "nohup openclaw gateway > ~/.openclaw/gateway.log 2>&1 & sleep 2 && echo '网关已在后台启动'");
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    auto shell = openclaw.makeShell();
    ASSERT_EQ(await(shell->run(backgroundGateway())).exitCode, 0);
    // The first gateway must have started before a second is tried; otherwise the step under test
    // could be the one that wins.
    ASSERT_TRUE(waitUntil([&] { return openclaw.gatewayStarts() == 1; }));

    QString oldOutput;
    EXPECT_EQ(await(shell->runWithStreaming(qqOldStart, [&](const QString& chunk) { oldOutput += chunk; })),
              0);
    EXPECT_TRUE(oldOutput.contains(QStringLiteral("网关已在后台启动")));

    QString output;
    // The step has to end with 1 and pass on the gateway's own words, so that the user sees why it
    // did not start.
    EXPECT_EQ(await(shell->runWithStreaming(qqStart, [&](const QString& chunk) { output += chunk; })), 1);
    EXPECT_FALSE(output.contains(QStringLiteral("网关已在后台启动"))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("网关启动失败"))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("owns gateway-lifecycle"))) << qPrintable(output);

    // With the old one stopped, the same step starts the gateway and says so.
    openclaw.stopProcesses();
    // The callback appends to this string, and the failure text of the previous run would still be
    // in it.
    output.clear();
    EXPECT_EQ(await(shell->runWithStreaming(qqStart, [&](const QString& chunk) { output += chunk; })), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("网关已在后台启动"))) << qPrintable(output);
    EXPECT_FALSE(openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty());
}

// The gateway is the launcher's child and listens only some seconds after it started: the old
// step looked for the launcher itself on the port and, not finding it, said after 8 s that the
// gateway had started although nothing listened yet.
TEST(ChatChannelStartCommands, StartedMeansTheGatewayListens) {
    const QString qqStart = qqStartStep();
    // Here $gw is the launcher, while the port belongs to its child, so grep -qx never finds a
    // match. The loop goes through its 16 rounds of 0.5 s, 8 s in all, then kill -0 finds the
    // launcher alive and the message is printed.
    const QString oldStart = QStringLiteral(
        "mkdir -p ~/.openclaw && { nohup \"$oc\" gateway > ~/.openclaw/gateway.log 2>&1 & gw=$!; "
        "for i in $(seq 16); do sleep 0.5; kill -0 $gw 2>/dev/null || break; "
        "lsof -nP -t -iTCP:${OPENCLAW_GATEWAY_PORT:-18789} -sTCP:LISTEN 2>/dev/null | grep -qx \"$gw\" && "
        "break; "
        "done; if kill -0 $gw 2>/dev/null; then echo '网关已在后台启动'; else exit 1; fi; }");
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "old step" : "step");
        TemporaryHome home;
        OpenClawStandIn openclaw(home);
        // Past the old step's 8 s also on a loaded machine, where its lsof loop runs slow.
        openclaw.setListenDelay(old ? 40 : 9);
        auto shell = openclaw.makeShell();
        QString output;
        // The old text uses $oc without setting it, so resolveProgram() is put in front; the
        // current step already brings its own.
        const qint32 status = await(shell->runWithStreaming(
            old ? OpenClawCommands::resolveProgram() + QStringLiteral("; ") + oldStart : qqStart,
            [&](const QString& chunk) { output += chunk; }));
        EXPECT_EQ(status, 0) << qPrintable(output);
        EXPECT_TRUE(output.contains(QStringLiteral("网关已在后台启动"))) << qPrintable(output);
        // No waiting here: the port must already be open at the moment the step returns. With the
        // current step it opens after 9 s and the step has to outlast that, while with the old one
        // it is still closed.
        EXPECT_EQ(acceptsConnections(openclaw.port()), !old);
        // The listener is not the process the step started.
        const auto listeners =
            await(shell->run(QStringLiteral("lsof -nP -t -iTCP:%1 -sTCP:LISTEN").arg(openclaw.port())));
        // The old step has returned before anything listens, so only the current one can be asked
        // for a listener.
        if (!old) {
            EXPECT_FALSE(listeners.output.isEmpty());
        }
        openclaw.stopProcesses();
    }
}

// A refused second start must not empty the log that the running gateway writes: the old step
// replaced it with the refusal, which the WeChat flow then showed as the gateway's state.
TEST(ChatChannelStartCommands, ARefusedStartKeepsTheRunningGatewaysLog) {
    const QString qqStart = qqStartStep();
    // The shell empties the file for > before the gateway even runs, so a start that is refused at
    // once still costs the log its content.
    const QString oldStart =
        OpenClawCommands::resolveProgram() +
        QStringLiteral("; nohup \"$oc\" gateway > ~/.openclaw/gateway.log 2>&1 & sleep 2");
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    // A short delay, since this test is about the log and each successful start waits for the
    // port.
    openclaw.setListenDelay(0.2);
    auto shell = openclaw.makeShell();
    ASSERT_EQ(await(shell->runWithStreaming(qqStart, [](const QString&) {})), 0);
    ASSERT_TRUE(readLog(home).contains(QStringLiteral("listening on"))) << qPrintable(readLog(home));

    QString output;
    // The refusal must reach the step's output, but not the log that the first gateway is writing.
    EXPECT_EQ(await(shell->runWithStreaming(qqStart, [&](const QString& chunk) { output += chunk; })), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("owns gateway-lifecycle"))) << qPrintable(output);
    EXPECT_TRUE(readLog(home).contains(QStringLiteral("listening on"))) << qPrintable(readLog(home));
    EXPECT_FALSE(readLog(home).contains(QStringLiteral("owns gateway-lifecycle")));
    // No other file named after the log, such as one holding the refused start's output, may
    // remain beside it.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral(".openclaw"))).entryList({QStringLiteral("gateway.log.*")}),
              QStringList());

    // The same situation with the old step does lose the line, which shows that the checks above
    // can fail.
    await(shell->run(oldStart));
    EXPECT_FALSE(readLog(home).contains(QStringLiteral("listening on"))) << "the old step emptied it";
}

// A running gateway is seen by its process name (the kernel's, cut to 15 characters); the old
// check looked for "openclaw", which is only the launcher's.
TEST(OpenClawProcessCheck, SeesTheGatewayOfACurrentRelease) {
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    auto shell = openclaw.makeShell();
    SoftwareMonitorService monitor(*shell);
    const QMap<QString, bool> notRunning{{QStringLiteral("openclaw"), false}};
    // Asked once before the start, so that the later answer is known to come from the gateway and
    // not from something already running.
    EXPECT_EQ(await(monitor.checkAllStatus({QStringLiteral("openclaw")})), notRunning);
    ASSERT_EQ(await(shell->run(backgroundGateway())).exitCode, 0);
    ASSERT_TRUE(
        waitUntil([&] { return !openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty(); }));
    // "openclaw-gateway" has 16 characters, one more than the kernel keeps, and pgrep -x compares
    // the whole name, so the last letter has to be left off.
    EXPECT_EQ(await(shell->run(QStringLiteral("pgrep -x openclaw-gatewa"))).exitCode, 0);
    EXPECT_EQ(await(monitor.checkAllStatus({QStringLiteral("openclaw")})),
              (QMap<QString, bool>{{QStringLiteral("openclaw"), true}}));
    openclaw.stopProcesses();
}

// The channel step: the old one handed the AppSecret to the program as an argument (readable by
// every local user in the process list) and ended with status 0 when the plugin it needs was
// missing; the program keeps the channel in its configuration, not in the folder the old check
// looked for.
TEST(QQBotCommands, ChannelStepKeepsTheSecretOutOfArgumentsAndIsJudgedByItsOutcome) {
    const QQBotCredentials credentials{QStringLiteral("12345678"), QStringLiteral("abcdefghij0123456789")};
    const ConnectionStep step = QQBotCommands::steps(QString(), credentials)[1];
    // The shell replaces the variable before it starts the program, so the value ends up among the
    // program's arguments even though the command text does not show it.
    const QString oldCommand =
        OpenClawCommands::resolveProgram() +
        QStringLiteral("; \"$oc\" channels add --channel qqbot --token \"$KAVORO_QQBOT_TOKEN\"");
    QProcessEnvironment oldEnvironment;
    oldEnvironment.insert(QStringLiteral("KAVORO_QQBOT_TOKEN"), credentials.token());
    for (const bool pluginInstalled : {false, true}) {
        SCOPED_TRACE(pluginInstalled ? "plugin installed" : "plugin missing");
        TemporaryHome home;
        OpenClawStandIn openclaw(home);
        auto shell = openclaw.makeShell();
        // The service gets the home directory through a callback and reads the result of the step
        // from there.
        OpenClawService service([&] { return home.path(); }, shell.get());
        if (pluginInstalled) {
            ASSERT_EQ(await(shell->run(QQBotCommands::builtInPluginInstall())).exitCode, 0);
        }

        // Status 0 is expected with and without the plugin, which is why this status could not
        // tell the two apart.
        EXPECT_EQ(await(shell->runWithStreaming(
                      oldCommand, [](const QString&) {}, oldEnvironment)),
                  0)
            << "the old step";
        EXPECT_TRUE(openclaw.calls().join('\n').contains(credentials.appSecret)) << "the old step";
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".openclaw/qqbot"))));
        // The old step's configuration and its record of calls are removed; otherwise the secret
        // would still be found there, and the checks below would be about the wrong command.
        QFile::remove(home.filePath(QStringLiteral(".openclaw/openclaw.json")));
        QFile::remove(home.filePath(QStringLiteral(".openclaw/stand-in-calls")));

        home.write(QStringLiteral(".openclaw/openclaw.json"), R"({"gateway": {"mode": "local"}})");
        const qint32 status = await(shell->runWithStreaming(
            step.cmd, [](const QString&) {}, step.environment));
        // The same command must fail without the plugin, so a missing plugin shows at this step
        // already.
        EXPECT_EQ(status, pluginInstalled ? 0 : 1);
        EXPECT_FALSE(openclaw.calls().join('\n').contains(credentials.appSecret));
        EXPECT_EQ(openclaw.calls().last(), QStringLiteral("[config][patch][--stdin]"));
        EXPECT_EQ(service.isQQBotConnected(), pluginInstalled);
        if (pluginInstalled) {
            EXPECT_EQ(openclaw.qqBotChannel().value(QStringLiteral("clientSecret")).toString(),
                      credentials.appSecret);
            // The file now holds the secret, so neither its group nor others may have the right to
            // read it.
            EXPECT_FALSE(QFile::permissions(home.filePath(QStringLiteral(".openclaw/openclaw.json"))) &
                         (QFileDevice::ReadGroup | QFileDevice::ReadOther))
                << "readable by others";
        }
    }
}

// The built-in plugin install downloads into a private directory: a file planted under the
// fixed name in the temporary directory is neither used nor touched, and nothing is left.
TEST(WeChatCommands, BuiltInInstallUsesAPrivateDownloadDirectory) {
    auto& service = DevServiceProcess::shared();
    TemporaryHome home;
    QTemporaryDir tmp;
    // This is the name a download under a fixed name would use. Its content is compared at the end
    // to show that it was not overwritten.
    const QString planted = QDir(tmp.path()).filePath(QStringLiteral("openclaw-weixin.zip"));
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("planted");
    }
    ShellService shell(home.path());
    auto env = QProcessEnvironment::systemEnvironment();
    // Set before the first run, so that the install command looks for its temporary directory in
    // `tmp`, where the test can list everything left behind.
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    shell.setInheritedEnvironment(env);

    QString output;
    const qint32 status = await(shell.runWithStreaming(WeChatCommands::install(QString(), service.origin()),
                                                       [&](const QString& chunk) { output += chunk; }));
    EXPECT_EQ(status, 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("插件安装完成")));
    QFile package(home.filePath(QStringLiteral(".openclaw/extensions/openclaw-weixin/package.json")));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains("\"openclaw-weixin\""));
    // The listing must hold the planted file alone: the private directory has been removed after
    // the installation.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("openclaw-weixin.zip")});
    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(plantedFile.readAll(), QByteArray("planted"));

    // A failed download ends with curl's status and still leaves nothing behind.
    service.setReply({.path = QStringLiteral("/api/v1/software/files/weixin/download"), .status = 500});
    const qint32 failed = await(
        shell.runWithStreaming(WeChatCommands::install(QString(), service.origin()), [](const QString&) {}));
    // curl ends with 22 when -f is given and the server answers with an error status, here 500.
    // The command has to pass that on and not the status of its own tidying up.
    EXPECT_EQ(failed, 22);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    // The dev service is shared with other tests, so the 500 reply must not stay in place.
    service.reset();
}

} // namespace
