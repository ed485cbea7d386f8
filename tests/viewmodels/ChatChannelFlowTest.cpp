#include "viewmodels/QQBotConnectViewModel.h"
#include "viewmodels/WeChatConnectViewModel.h"

#include "services/ShellService.h"

#include "support/DevServiceProcess.h"
#include "support/OpenClawStandIn.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

const QString appId = QStringLiteral("1029384756");
// Long enough that its first eight characters can be searched for in the log, which also catches a
// shortened form of the secret.
const QString appSecret = QStringLiteral("Kv7mQ2xZ9pLr4TnB8wYc3HsD6fGj1UaE");

// The positions of `parts` in `text`, which must appear in this order.
void expectInOrder(const QString& text, const QStringList& parts) {
    // The search resumes after the previous match, so a part that is listed twice, such as the
    // completion line of two steps, must occur twice.
    qsizetype from = 0;
    for (const QString& part : parts) {
        const qsizetype at = text.indexOf(part, from);
        // A fatal assertion leaves this helper but not the test that called it, so the checks
        // after the call still run.
        ASSERT_GE(at, 0) << "missing or out of order: " << qPrintable(part) << "\nin:\n" << qPrintable(text);
        from = at + part.size();
    }
}

// The sheet ends in success only when the plugin, the channel and the gateway start each
// ended with status 0; otherwise its last line names the steps that did not.
TEST(QQBotConnectViewModel, LogAndOutcomeOfEveryCase) {
    // The names of the failed steps follow this prefix, joined by 、. Stopping the old gateway is
    // not among them: with a shell that cannot be launched four steps fail, yet three are named.
    const QString failed = QStringLiteral("\n❌ QQ 机器人接入失败，未完成的步骤：");
    const struct {
        const char* name;
        bool installProgram;
        bool launchable;
        // Empty leaves the install to the view model's built-in command, as the package name in
        // the first row's log shows.
        QString installCommand;
        // Excerpts in the order they must appear; other output may stand between them.
        QStringList log;
        QString lastLine;
    } cases[] = {
        {"all succeed",
         true,
         true,
         QString(),
         {"\n▶ 安装 QQ 机器人插件...\n", "installed @tencent-connect/openclaw-qqbot@latest", "✅ 完成\n",
          "\n▶ 添加 QQ 机器人频道...\n", "openclaw.json", "✅ 完成\n", "\n▶ 停止旧网关...\n", "旧网关已停止",
          "✅ 完成\n", "\n▶ 启动网关...\n", "网关已在后台启动", "✅ 完成\n"},
         QStringLiteral("\n✅ QQ 机器人接入完成！")},
        {"failing install command",
         true,
         true,
         QStringLiteral("echo 安装失败; exit 3"),
         {"\n▶ 安装 QQ 机器人插件...\n", "安装失败", "⚠️ 退出码: 3\n", "\n▶ 添加 QQ 机器人频道...\n",
          "unknown channel id: qqbot", "⚠️ 退出码: 1\n", "\n▶ 启动网关...\n", "✅ 完成\n"},
         failed + QStringLiteral("安装 QQ 机器人插件、添加 QQ 机器人频道")},
        // No gateway can start: the step says so instead of claiming it started.
        {"openclaw missing",
         false,
         true,
         QString(),
         {"\n▶ 安装 QQ 机器人插件...\n", "⚠️ 退出码: 127\n", "\n▶ 添加 QQ 机器人频道...\n",
          "⚠️ 退出码: 127\n", "\n▶ 停止旧网关...\n", "✅ 完成\n", "\n▶ 启动网关...\n", "网关启动失败",
          "⚠️ 退出码: 1\n"},
         failed + QStringLiteral("安装 QQ 机器人插件、添加 QQ 机器人频道、启动网关")},
        {"shell not launchable",
         true,
         false,
         QString(),
         {"\n▶ 安装 QQ 机器人插件...\n❌ ", "\n▶ 添加 QQ 机器人频道...\n❌ ", "\n▶ 停止旧网关...\n❌ ",
          "\n▶ 启动网关...\n❌ "},
         failed + QStringLiteral("安装 QQ 机器人插件、添加 QQ 机器人频道、启动网关")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        // Puts a file under .openclaw, so the directory exists before the first command runs.
        home.write(QStringLiteral(".openclaw/.keep"), "");
        OpenClawStandIn openclaw(home, c.installProgram);
        auto shell = openclaw.makeShell();
        // A shell that cannot start differs from a command that fails: the step shows ❌ instead of
        // an exit code.
        if (!c.launchable)
            shell->setShellProgram(home.filePath(QStringLiteral("no-such-shell")));
        auto model = std::make_shared<QQBotConnectViewModel>(c.installCommand, shell.get());
        // The spy has to be connected before the flow starts, or it would miss the signal.
        QSignalSpy ended(model.get(), &QQBotConnectViewModel::connectSuccessChanged);
        model->credentialsDetected(appId, appSecret);
        EXPECT_TRUE(model->showConnectAlert());
        await(model->connectQQBot());
        EXPECT_TRUE(model->showLog());
        // The expected outcome is derived from the last line, so the flags and the log cannot
        // disagree in a row.
        const bool success = c.lastLine.startsWith(QStringLiteral("\n✅"));
        EXPECT_EQ(model->connectSuccess(), success);
        EXPECT_EQ(model->connectFailed(), !success);
        // The signal comes once per run, on failure as well as on success.
        EXPECT_EQ(ended.size(), 1);
        expectInOrder(model->connectLog(), c.log + QStringList{c.lastLine});
        // The order check allows text after the last part, so the end of the log is checked
        // separately.
        EXPECT_TRUE(model->connectLog().endsWith(c.lastLine)) << qPrintable(model->connectLog());
        EXPECT_EQ(model->connectLog().count(QStringLiteral("接入完成")), success ? 1 : 0);
        // Looks for a prefix, so a log line with a truncated secret fails too.
        EXPECT_FALSE(model->connectLog().contains(appSecret.left(8)));
        EXPECT_FALSE(model->connectLog().contains(appId));
        EXPECT_FALSE(model->connectLog().contains(QStringLiteral("--token")));
        if (!c.launchable) {
            EXPECT_EQ(model->connectLog().count(QStringLiteral("...\n❌ ")), 4);
        }
        // The secret reaches the program on its standard input, never as an argument.
        EXPECT_FALSE(openclaw.calls().join('\n').contains(appSecret));
        // Converted to std::string because comparing two const char* values would compare
        // addresses, not text.
        if (c.name == std::string("all succeed")) {
            EXPECT_EQ(openclaw.qqBotChannel().value(QStringLiteral("appId")).toString(), appId);
            EXPECT_EQ(openclaw.qqBotChannel().value(QStringLiteral("clientSecret")).toString(), appSecret);
            // The gateway runs in the background, so its start may be recorded after the flow has
            // ended.
            EXPECT_TRUE(waitUntil([&] { return openclaw.gatewayStarts() == 1; }));
        }
    }
}

// The real program refuses a channel whose plugin failed to install, and draws spinners with
// cursor codes: the step is judged by its outcome and the log shows text.
TEST(QQBotConnectViewModel, FailedPluginInstallIsNotAStepDone) {
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    // The program itself can be run; just the plugin install fails. The channel step then fails as
    // a consequence, while stopping and starting the gateway succeed and so are missing from the
    // list of unfinished steps.
    openclaw.setPluginInstallFails(true);
    auto shell = openclaw.makeShell();
    auto model = std::make_shared<QQBotConnectViewModel>(QString(), shell.get());
    model->credentialsDetected(appId, appSecret);
    await(model->connectQQBot());
    const QString log = model->connectLog();
    expectInOrder(log, {"\n▶ 安装 QQ 机器人插件...\n", "Install failed", "⚠️ 退出码: 1\n",
                        "\n▶ 添加 QQ 机器人频道...\n", "unknown channel id: qqbot", "⚠️ 退出码: 1\n",
                        "\n▶ 停止旧网关...\n"});
    EXPECT_TRUE(openclaw.qqBotChannel().isEmpty());
    EXPECT_TRUE(model->connectFailed());
    EXPECT_TRUE(log.endsWith(QStringLiteral("未完成的步骤：安装 QQ 机器人插件、添加 QQ 机器人频道")))
        << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("\x1B"))) << qPrintable(log);
    // Catches a cursor code whose escape character was removed but whose remainder was left in the
    // text.
    EXPECT_FALSE(log.contains(QStringLiteral("[?25"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("Preparing"))) << "spinner frames are redrawn away";
    EXPECT_FALSE(log.contains(QLatin1Char('\r')));
    EXPECT_FALSE(openclaw.calls().join('\n').contains(appSecret));
}

struct WeChatRun {
    TemporaryHome home;
    OpenClawStandIn openclaw{home};
    std::unique_ptr<ShellService> shell = openclaw.makeShell();
    std::shared_ptr<WeChatConnectViewModel> model;

    // The default install command just prints a line and ends with status 0, so the install step
    // passes without a download. The constructor puts the plugin in place itself, because the
    // login needs it.
    explicit WeChatRun(OpenClawStandIn::LoginMode mode,
                       QString installCommand = QStringLiteral("echo 插件已就绪")) {
        openclaw.setLoginMode(mode);
        openclaw.installWeChatPlugin();
        model = std::make_shared<WeChatConnectViewModel>(installCommand, shell.get(),
                                                         QStringLiteral("http://127.0.0.1:1"));
    }
};

// A success phrase outweighs the exit status: phraseThenFailure ends with 1 and still connects.
// Status 0 without a phrase is enough as well. The login fails when there is neither, as with
// status 130.
TEST(WeChatConnectViewModel, LoginDecidesTheOutcome) {
    using Mode = OpenClawStandIn::LoginMode;
    const struct {
        const char* name;
        Mode mode;
        bool success;
        QStringList tail; // after the login header and waiting line
    } cases[] = {
        {"phrase, exit 0",
         Mode::phrase,
         true,
         {"█▀▀▀▀▀█", "confirmed 登录成功\n", "✅ 登录完成\n", "\n▶ 启动网关\n", "网关已在后台启动", "✅ 完成\n",
          "\n▶ 检查网关状态\n", "[gateway] listening on ws://127.0.0.1:"}},
        {"phrase, then exit 1",
         Mode::phraseThenFailure,
         true,
         {"Login Success\n", "⚠️ 退出码: 1\n", "\n▶ 启动网关\n", "\n▶ 检查网关状态\n"}},
        {"exit 0 without phrase",
         Mode::exitZeroWithoutPhrase,
         true,
         {"等待结束\n", "✅ 登录完成\n", "\n▶ 启动网关\n"}},
        {"phrase split across chunks", Mode::splitPhrase, true, {"login suc", "cess\n", "✅ 登录完成\n"}},
        {"exit 130 without phrase", Mode::failure, false, {"二维码已过期\n", "⚠️ 退出码: 130\n"}},
        // The phrase as a word of a sentence that says it has not happened, once split.
        {"pending and negated phrase",
         Mode::pendingThenFailure,
         false,
         {"Waiting to be confirmed...\n", "Not ", "confirmed\n", "⚠️ 退出码: 130\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeChatRun run(c.mode);
        await(run.model->runInstall());
        const QString output = run.model->output();
        EXPECT_TRUE(output.startsWith(QStringLiteral("\n▶ 安装微信插件\n")));
        // The part that is the same for every mode. The row's tail is appended to it, so the order
        // check runs across the whole output in one pass.
        QStringList expected{
            QStringLiteral("插件已就绪"),
            QStringLiteral("✅ 完成\n"),
            QStringLiteral("\n▶ 停止旧网关\n"),
            QStringLiteral("旧网关已停止"),
            QStringLiteral("✅ 完成\n"),
            QStringLiteral("\n▶ 微信扫码登录\n  正在加载运行时，请稍候（首次约需30秒）...\n")};
        expected += c.tail;
        expectInOrder(output, expected);
        EXPECT_FALSE(output.contains(QStringLiteral("[plugins]")));
        EXPECT_FALSE(output.contains(QStringLiteral("plugins.allow")));
        EXPECT_FALSE(output.contains(QStringLiteral("\x1B")));
        EXPECT_FALSE(output.contains(QStringLiteral("   \n\n"))) << "blank login chunks are dropped";
        EXPECT_EQ(run.model->isSuccess(), c.success);
        EXPECT_EQ(run.model->isFailed(), !c.success);
        EXPECT_FALSE(run.model->isRunning());
        // After a failed login the flow ends, so the header of the gateway step must not appear at
        // all.
        EXPECT_EQ(output.contains(QStringLiteral("▶ 启动网关")), c.success);
        if (c.success) {
            EXPECT_FALSE(output.trimmed().endsWith(QStringLiteral("✅ 完成")))
                << "the log display has no completion line";
            EXPECT_TRUE(waitUntil([&] { return run.openclaw.gatewayStarts() == 1; }));
        }
    }
}

// Without its plugin the program's login asks whether to install it, gives up without a
// terminal and ends with status 1: the connection has failed.
TEST(WeChatConnectViewModel, WithoutThePluginTheLoginFails) {
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    auto shell = openclaw.makeShell();
    // The command `true` succeeds and installs nothing, so the install step passes and the lack of
    // the plugin shows up at the login.
    auto model = std::make_shared<WeChatConnectViewModel>(QStringLiteral("true"), shell.get(),
                                                          QStringLiteral("http://127.0.0.1:1"));
    await(model->runInstall());
    expectInOrder(model->output(), {QStringLiteral("Install Weixin plugin?"),
                                    QStringLiteral("Channel login failed: wizard cancelled"),
                                    QStringLiteral("⚠️ 退出码: 1\n")});
    EXPECT_TRUE(model->isFailed());
    EXPECT_FALSE(model->output().contains(QStringLiteral("▶ 启动网关")));
    EXPECT_EQ(openclaw.gatewayStarts(), 0);
}

TEST(WeChatConnectViewModel, StatesWhileRunningAndRetryAfterFailure) {
    WeChatRun run(OpenClawStandIn::LoginMode::failure);
    // Running, success and failed, read inside the signal handler. The flags must already be
    // consistent when the signal is emitted.
    QList<std::tuple<bool, bool, bool>> states;
    QObject::connect(run.model.get(), &WeChatConnectViewModel::stateChanged, [&] {
        states.append({run.model->isRunning(), run.model->isSuccess(), run.model->isFailed()});
    });
    await(run.model->runInstall());
    // Exactly two changes: running goes straight to failed, with no signal in between where all
    // three flags are false.
    EXPECT_EQ(states, (QList<std::tuple<bool, bool, bool>>{{true, false, false}, {false, false, true}}));

    // Retry: everything reset, from the plugin installation on.
    run.openclaw.setLoginMode(OpenClawStandIn::LoginMode::waitForRelease);
    states.clear();
    auto retry = run.model->runInstall();
    // Nothing has been awaited since the call, so the reset must happen in the part of runInstall
    // that runs before its first suspension.
    EXPECT_FALSE(run.model->isFailed());
    EXPECT_TRUE(run.model->output().startsWith(QStringLiteral("\n▶ 安装微信插件\n")));
    EXPECT_FALSE(run.model->output().contains(QStringLiteral("二维码已过期")));
    ASSERT_TRUE(waitUntil([&] { return run.model->isRunning(); }));
    run.openclaw.release();
    ASSERT_TRUE(waitUntil([&] { return run.model->isSuccess(); }));
    EXPECT_FALSE(run.model->isRunning());
    // Success can be visible before the last steps are done, so the task is awaited before the
    // output of the gateway check is read.
    await(std::move(retry));
    EXPECT_TRUE(run.model->output().contains(QStringLiteral("▶ 检查网关状态")));
    EXPECT_EQ(run.openclaw.calls().count(QStringLiteral("[gateway][stop][--force]")), 3);
}

TEST(WeChatConnectViewModel, BuiltInInstallFromTheAccountService) {
    auto& service = DevServiceProcess::shared();
    TemporaryHome home;
    OpenClawStandIn openclaw(home);
    // The login is made to fail because it does not matter here: the test looks at the install
    // step and the steps right after it.
    openclaw.setLoginMode(OpenClawStandIn::LoginMode::failure);
    auto shell = openclaw.makeShell();
    // An empty command selects the built-in install, which downloads the plugin from the origin
    // passed as the last argument.
    auto model = std::make_shared<WeChatConnectViewModel>(QString(), shell.get(), service.origin());
    await(model->runInstall());
    expectInOrder(model->output(), {QStringLiteral("\n▶ 安装微信插件\n"), QStringLiteral("插件安装完成"),
                                    QStringLiteral("✅ 完成\n"), QStringLiteral("\n▶ 停止旧网关\n")});
    EXPECT_TRUE(
        QFile::exists(home.filePath(QStringLiteral(".openclaw/extensions/openclaw-weixin/index.js"))));
    EXPECT_EQ(service.requests(QStringLiteral("/api/v1/software/files/weixin/download")).size(), 1);

    // A download that fails is a warning; the flow goes on with the gateway stop and the login.
    service.setReply({.path = QStringLiteral("/api/v1/software/files/weixin/download"), .status = 404});
    await(model->runInstall());
    expectInOrder(model->output(),
                  {QStringLiteral("\n▶ 安装微信插件\n"), QStringLiteral("⚠️ 退出码: 22\n"),
                   QStringLiteral("\n▶ 停止旧网关\n"), QStringLiteral("\n▶ 微信扫码登录\n")});
    // The service process is shared between tests, so the 404 reply would otherwise stay set for
    // later ones.
    service.reset();
}

} // namespace
