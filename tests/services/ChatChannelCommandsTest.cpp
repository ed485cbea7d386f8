#include "services/QQBotCommands.h"
#include "services/ShellService.h"
#include "services/WeChatCommands.h"

#include "support/DevServiceProcess.h"
#include "support/OpenClawStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

TEST(QQBotCommands, FourStepsWithTheTokenAsOneQuotedWord) {
    const QQBotCredentials credentials{QStringLiteral("12345678"), QStringLiteral("abcdefghij0123456789")};
    const auto steps = QQBotCommands::steps(QString(), credentials);
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[0].desc, QStringLiteral("安装 QQ 机器人插件"));
    EXPECT_EQ(steps[0].cmd,
              QStringLiteral("openclaw plugins install @tencent-connect/openclaw-qqbot@latest"));
    EXPECT_EQ(steps[1].desc, QStringLiteral("添加 QQ 机器人频道"));
    EXPECT_EQ(
        steps[1].cmd,
        QStringLiteral("openclaw channels add --channel qqbot --token '12345678:abcdefghij0123456789'"));
    EXPECT_EQ(steps[2].desc, QStringLiteral("停止旧网关"));
    EXPECT_EQ(steps[2].cmd,
              QStringLiteral("pkill -f '[o]penclaw gateway' 2>/dev/null; sleep 1; echo '旧网关已停止'"));
    EXPECT_EQ(steps[3].desc, QStringLiteral("启动网关"));
    EXPECT_EQ(
        steps[3].cmd,
        QStringLiteral(
            "nohup openclaw gateway > ~/.openclaw/gateway.log 2>&1 & sleep 2 && echo '网关已在后台启动'"));
    EXPECT_EQ(QQBotCommands::steps(QStringLiteral("   "), credentials)[0].cmd, QStringLiteral("   "));
}

TEST(WeChatCommands, FixedCommands) {
    EXPECT_EQ(WeChatCommands::cliPath.size(), 28);
    EXPECT_EQ(WeChatCommands::runtimePrefix.size(), 44);
    EXPECT_EQ(WeChatCommands::stopOldGateway(),
              QStringLiteral(
                  "export PATH=\"$HOME/.openclaw/node/bin:$PATH\" && $HOME/.openclaw/bin/openclaw gateway "
                  "stop 2>/dev/null; sleep 1; echo '旧网关已停止'"));
    EXPECT_EQ(WeChatCommands::login(),
              QStringLiteral(
                  "export PATH=\"$HOME/.openclaw/node/bin:$PATH\" && $HOME/.openclaw/bin/openclaw channels "
                  "login --channel openclaw-weixin 2>&1"));
    EXPECT_EQ(WeChatCommands::startGateway(),
              QStringLiteral(
                  "export PATH=\"$HOME/.openclaw/node/bin:$PATH\" && \"$HOME/.openclaw/bin/openclaw\" "
                  "gateway stop 2>/dev/null; sleep 2; pkill -f '[o]penclaw gateway' 2>/dev/null; pkill -f "
                  "'[o]penclaw-gateway' 2>/dev/null; sleep 1 && nohup \"$HOME/.openclaw/bin/openclaw\" "
                  "gateway > ~/.openclaw/gateway.log 2>&1 & sleep 3 && echo '网关已在后台启动'"));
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

// Starts a process of this home whose command line holds `name` and that runs for a while.
void startVictim(ShellService& shell, const QString& name) {
    const auto result =
        await(shell.run(QStringLiteral("nohup zsh -c 'exec -a %1 sleep 60' >/dev/null 2>&1 &").arg(name)));
    ASSERT_EQ(result.exitCode, 0);
}

// The stop patterns stop other processes that match, but never the step's own shell.
TEST(ChatChannelStopCommands, StopOtherGatewaysButNotTheirOwnShell) {
    const QString mendedStart = WeChatCommands::startGateway();
    QString bracketsOnly = mendedStart;
    bracketsOnly.replace(QStringLiteral("\"$HOME/.openclaw/bin/openclaw\""),
                         QStringLiteral("$HOME/.openclaw/bin/openclaw"));
    const QString qqStop = QQBotCommands::steps(QString(), {})[2].cmd;
    QString qqStopUnbracketed = qqStop;
    qqStopUnbracketed.replace(QStringLiteral("[o]penclaw"), QStringLiteral("openclaw"));

    const struct {
        const char* name;
        QString command;
        bool survives;
        QString confirmation;
        bool startsGateway;
    } cases[] = {
        {"qq stop", qqStop, true, QStringLiteral("旧网关已停止"), false},
        {"wechat start", mendedStart, true, QStringLiteral("网关已在后台启动"), true},
        // What the patterns would do without the brackets, or with the path written bare.
        {"qq stop, plain pattern", qqStopUnbracketed, false, QStringLiteral("旧网关已停止"), false},
        {"wechat start, bare path", bracketsOnly, false, QStringLiteral("网关已在后台启动"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        OpenClawStandIn openclaw(home);
        auto shell = openclaw.makeShell();
        startVictim(*shell, QStringLiteral("openclaw-gateway"));
        ASSERT_EQ(await(shell->run(QStringLiteral("nohup openclaw gateway >/dev/null 2>&1 &"))).exitCode, 0);
        ASSERT_TRUE(waitUntil([&] {
            return !openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty() &&
                   !openclaw.processesWith(QStringLiteral("openclaw gateway")).isEmpty() &&
                   openclaw.gatewayStarts() == 1;
        }));
        const auto oldGateways = openclaw.processesWith(QStringLiteral("bin/openclaw gateway"));

        QString output;
        const qint32 status =
            await(shell->runWithStreaming(c.command, [&](const QString& chunk) { output += chunk; }));
        if (c.survives) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(output.contains(c.confirmation)) << qPrintable(output);
        } else {
            EXPECT_EQ(status, 15) << "ended by its own stop pattern";
            EXPECT_FALSE(output.contains(c.confirmation));
        }
        if (!c.survives)
            continue;
        EXPECT_TRUE(waitUntil([&] {
            for (const qint64 pid : oldGateways)
                if (openclaw.processesWith(QStringLiteral("openclaw gateway")).contains(pid))
                    return false;
            return !c.startsGateway || openclaw.processesWith(QStringLiteral("openclaw-gateway")).isEmpty();
        })) << "the old gateways are stopped";
        if (c.startsGateway) {
            EXPECT_TRUE(waitUntil([&] { return openclaw.gatewayStarts() == 2; }));
            EXPECT_FALSE(openclaw.processesWith(QStringLiteral("bin/openclaw gateway")).isEmpty())
                << "the new gateway runs";
        }
    }
}

// The built-in plugin install downloads into a private directory: a file planted under the
// fixed name in the temporary directory is neither used nor touched, and nothing is left.
TEST(WeChatCommands, BuiltInInstallUsesAPrivateDownloadDirectory) {
    auto& service = DevServiceProcess::shared();
    TemporaryHome home;
    QTemporaryDir tmp;
    const QString planted = QDir(tmp.path()).filePath(QStringLiteral("openclaw-weixin.zip"));
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("planted");
    }
    ShellService shell(home.path());
    auto env = QProcessEnvironment::systemEnvironment();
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
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("openclaw-weixin.zip")});
    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(plantedFile.readAll(), QByteArray("planted"));

    // A failed download ends with curl's status and still leaves nothing behind.
    service.setReply({.path = QStringLiteral("/api/v1/software/files/weixin/download"), .status = 500});
    const qint32 failed = await(
        shell.runWithStreaming(WeChatCommands::install(QString(), service.origin()), [](const QString&) {}));
    EXPECT_EQ(failed, 22);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    service.reset();
}

} // namespace
