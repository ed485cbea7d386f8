/*
 * Drives AgentIntegration in a home directory of the test's own and checks the files it writes,
 * the state it exposes and the signals it emits. Configuring runs a shell command with the stored
 * key in its environment and, on success, updates which agents count as configured. The WeChat and
 * approval flags are derived from the files of both agents, so one agent is enough to raise them.
 * Table-driven tests clear the agent directories they use before each case, since one fixture
 * lives through the whole table.
 */
#include "services/AgentIntegration.h"

#include "services/OpenClawService.h"
#include "support/TaskProbe.h"
#include "viewmodels/SoftwareListHarness.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavoro;

namespace {

class AgentIntegrationTest : public testing::Test {
protected:
    test::SoftwareListHarness h;
    // Refers to a member of h, so h has to be declared first.
    AgentIntegration& agents = h.agents;
};

} // namespace

TEST_F(AgentIntegrationTest, ConfigureRunsWithTheKeyInItsEnvironmentAndWritesItsStepLog) {
    using Outcome = AgentIntegration::Configuration::Outcome;
    const QString banner = ">>> 执行配置 (已注入 API 凭据)\n";
    // Quotes, a dollar, backticks and a backslash would be altered or run if the key were pasted
    // into the command text. Passed as an environment variable, it must come out unchanged in
    // key.out.
    const QString key = QString::fromUtf8("sk-'q' \"dq\" $HOME ; `x` \\ ✓");
    struct Case {
        const char* name;
        QString command;
        std::optional<QString> key;
        bool shellStarts;
        Outcome outcome;
        QString error;
        QString log; // "<launch error>" stands for the error's text
        QSet<QString> configured;
    };
    const Case cases[] = {
        {"success",
         "printf '%s' \"$KAVORO_API_KEY\" > ~/key.out; printf '%s' \"$KAVORO_API_URL\" > ~/url.out; "
         "mkdir -p ~/.hermes ~/.openclaw; touch ~/.hermes/config.yaml ~/.openclaw/openclaw.json; echo "
         "configured",
         key,
         true,
         Outcome::done,
         {},
         banner + "configured\n\n✅ 配置完成\n",
         {"hermes", "openclaw"}},
        {"exit 3",
         "echo half; mkdir -p ~/.hermes; touch ~/.hermes/config.yaml; exit 3",
         key,
         true,
         Outcome::failed,
         "配置脚本执行失败",
         banner + "half\n\n❌ 配置失败 (exit code: 3)\n",
         {}},
        {"the shell cannot start",
         "echo never",
         key,
         false,
         Outcome::notLaunched,
         "<launch error>",
         banner + "❌ 执行失败: <launch error>\n",
         {}},
        {"no command", "", key, true, Outcome::noCommand, "该软件没有配置命令", {}, {}},
        {"no stored key",
         "touch ~/ran",
         std::nullopt,
         true,
         Outcome::noKey,
         "未找到账户的 API 密钥，请重新登录后再配置",
         {},
         {}},
        {"an empty stored key",
         "touch ~/ran",
         "",
         true,
         Outcome::noKey,
         "未找到账户的 API 密钥，请重新登录后再配置",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(h.home.filePath(".hermes")).removeRecursively();
        QDir(h.home.filePath(".openclaw")).removeRecursively();
        // Refreshes the state once the files are gone, so the set is empty before the run. The spy
        // is created after this and does not count the reset.
        agents.checkConfigStatus();
        // Removing first keeps the two keyless cases apart: nullopt leaves no entry, while ""
        // stores an empty one. Both must end in noKey.
        h.keychain.remove("user_api_key");
        if (c.key)
            h.keychain.save("user_api_key", *c.key);
        h.shell.setShellProgram(c.shellStarts ? "/bin/zsh" : h.home.filePath("no-such-shell"));
        QSignalSpy configuredChanged(&agents, &AgentIntegration::configuredSoftwareIdsChanged);
        QString log;
        int starts = 0;
        // Output and the flow's own lines apart, to see that each goes its way.
        const StepRunner::Log handlers{[&](const QString& chunk) { log += chunk; },
                                       [&](const QString& line) { log += line; }};
        const AgentIntegration::Configuration result = test::await(agents.configure(
            c.command, [&] { ++starts; }, handlers));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.outcome != Outcome::done && result.error.isEmpty());
        // The launch error's wording is not fixed in the table, so it is taken from the result.
        // What counts for that case is that the text is not empty and that the log repeats it.
        const QString error = c.error == "<launch error>" ? result.error : c.error;
        EXPECT_EQ(result.error, error);
        QString expectedLog = c.log;
        EXPECT_EQ(log, expectedLog.replace("<launch error>", result.error));
        // notLaunched counts as a run: the start callback fires once even when the shell program
        // does not exist. Without a command or a key it must not fire.
        const bool ran = c.outcome != Outcome::noCommand && c.outcome != Outcome::noKey;
        EXPECT_EQ(starts, ran ? 1 : 0);
        EXPECT_FALSE(QFile::exists(h.home.filePath("ran")));
        // The "exit 3" command does create ~/.hermes/config.yaml, yet the set stays empty: a
        // failed run must not mark an agent as configured.
        EXPECT_EQ(agents.configuredSoftwareIds(), c.configured);
        // Two agents become configured in the success case, but one signal announces the whole
        // set.
        EXPECT_EQ(configuredChanged.size(), c.configured.isEmpty() ? 0 : 1);
        if (c.outcome == Outcome::done) {
            EXPECT_EQ(h.readHome("key.out"), key);
            EXPECT_EQ(h.readHome("url.out"), "http://gateway.test/v1");
        }
    }
    h.shell.setShellProgram("/bin/zsh");
    h.keychain.remove("user_api_key");
}

TEST_F(AgentIntegrationTest, OneWeChatAndOneApprovalFlagForBothAgents) {
    struct Case {
        const char* name;
        std::optional<QByteArray> accounts;
        std::optional<QByteArray> approvals;
        std::optional<QByteArray> hermes;
        bool weChat;
        bool approvalsOff;
    };
    // The malformed row has a number where an account name belongs, a truncated JSON object and a
    // mode outside approvals; none of them may raise a flag. In the two rows with a single agent
    // both flags rise although the other agent has no files.
    const Case cases[] = {
        {"nothing", {}, {}, {}, false, false},
        {"OpenClaw only", R"(["wx"])", OpenClawService::approvalFileContent(), {}, true, true},
        {"Hermes only", {}, {}, "weixin: 1\napprovals:\n  mode: 'off'\n", true, true},
        {"malformed files", "[1]", "{", "mode: off", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(h.home.filePath(".openclaw")).removeRecursively();
        QDir(h.home.filePath(".hermes")).removeRecursively();
        if (c.accounts)
            h.home.write(".openclaw/openclaw-weixin/accounts.json", *c.accounts);
        if (c.approvals)
            h.home.write(".openclaw/exec-approvals.json", *c.approvals);
        if (c.hermes)
            h.home.write(".hermes/config.yaml", *c.hermes);
        // Starting from the opposite value forces each check to change its flag, so exactly one
        // signal is due even in the rows that expect false.
        agents.setWeChatConnected(!c.weChat);
        agents.setApprovalsDisabled(!c.approvalsOff);
        QSignalSpy weChatChanged(&agents, &AgentIntegration::isWeChatConnectedChanged);
        QSignalSpy approvalsChanged(&agents, &AgentIntegration::isApprovalsDisabledChanged);
        test::await(agents.checkWeChatConnection());
        test::await(agents.checkApprovalsStatus());
        EXPECT_EQ(agents.isWeChatConnected(), c.weChat);
        EXPECT_EQ(agents.isApprovalsDisabled(), c.approvalsOff);
        EXPECT_EQ(weChatChanged.size(), 1);
        EXPECT_EQ(approvalsChanged.size(), 1);
    }
}

TEST_F(AgentIntegrationTest, DisableApprovalsForHermesEditsItsConfiguration) {
    // The flag goes up only when the configuration then switches confirmations off.
    const struct {
        const char* name;
        std::optional<QByteArray> before; // none: no configuration
        QString after;                    // "<missing>": nothing written
        bool off;
    } cases[] = {
        {"no configuration", std::nullopt, "<missing>", false},
        {"quoted manual", "model: x\napprovals:\n  mode: \"manual\"\n",
         "model: x\napprovals:\n  mode: \"off\"\n", true},
        {"bare manual, as Hermes documents it", "approvals:\n  mode: manual\n",
         "approvals:\n  mode: \"off\"\n", true},
        {"already off", "approvals:\n  mode: 'off'\n", "approvals:\n  mode: 'off'\n", true},
        {"approvals without a mode", "approvals:\n  timeout: 60\n", "approvals:\n  timeout: 60\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(h.home.filePath(".hermes")).removeRecursively();
        if (c.before)
            h.home.write(".hermes/config.yaml", *c.before);
        // Lowered first, so a raised flag can come from this call alone.
        agents.setApprovalsDisabled(false);
        // No error is returned even when nothing was switched off, as without a configuration; the
        // flag tells the difference.
        EXPECT_EQ(test::await(agents.disableApprovals("hermes")), std::nullopt);
        // Compared as whole text: a manual mode becomes "off" in double quotes, an existing 'off'
        // keeps its single quotes, and a missing mode is not added.
        EXPECT_EQ(h.readHome(".hermes/config.yaml"), c.after);
        EXPECT_EQ(agents.isApprovalsDisabled(), c.off);
        EXPECT_FALSE(QFile::exists(h.home.filePath(".openclaw")));
    }
}

TEST_F(AgentIntegrationTest, DisableApprovalsForOpenClawReportsAnUnwritableDirectory) {
    // A plain file where the directory should be: no permission bits can make root fail here.
    h.home.write(".openclaw", "in the way");
    agents.setApprovalsDisabled(false);
    const std::optional<QString> error = test::await(agents.disableApprovals("openclaw"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith("写入 exec-approvals.json 失败："));
    EXPECT_GT(error->size(), QString("写入 exec-approvals.json 失败：").size());
    EXPECT_FALSE(agents.isApprovalsDisabled());
    EXPECT_EQ(h.readHome(".openclaw"), "in the way");
}

// The launcher's own tests cover each refusal.
TEST_F(AgentIntegrationTest, OpenHermesChatSaysWhyNothingOpened) {
    std::optional<QString> error = agents.openHermesChat();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith("无法打开 Hermes 对话：未找到终端程序（已查找 x-terminal-emulator、"))
        << error->toStdString();

    // This xterm is found, but its interpreter does not exist, so starting it fails: a different
    // refusal from finding no terminal at all.
    h.tools.write("xterm", "#!/nonexistent/interpreter\n", true);
    EXPECT_EQ(agents.openHermesChat(),
              "无法打开 Hermes 对话：终端程序无法启动：" + h.tools.filePath("xterm"));

    // Removed so that the check at the end proves the refused call wrote no command file. Mode
    // 0777 lets other users write to the directory, which is why it is refused.
    QFile::remove(h.launcherDir.filePath("hermes-chat.command"));
    ASSERT_EQ(::chmod(QFile::encodeName(h.launcherDir.path()).constData(), 0777), 0);
    error = agents.openHermesChat();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("不是只属于当前用户的目录")) << error->toStdString();
    EXPECT_FALSE(QFile::exists(h.launcherDir.filePath("hermes-chat.command")));
    ::chmod(QFile::encodeName(h.launcherDir.path()).constData(), 0700);
}

TEST_F(AgentIntegrationTest, RestartGatewayStopsTheOldOneAndStartsANewOneWithItsBanner) {
    using namespace std::chrono_literals;
    // The script plays two parts: "old" loops 100 times over 0.1 s, about 10 seconds, as the
    // process to be stopped; "gateway" prints one line and stays alive.
    const QByteArray openclaw = "#!/bin/bash\n"
                                "case \"$1\" in\n"
                                // Under another process name, so no stop of a concurrent test ends it.
                                "  gateway) exec /bin/bash -c 'echo \"gateway listening\"; sleep 10' ;;\n"
                                "  old) for i in $(seq 100); do sleep 0.1; done ;;\n"
                                "esac\n";
    h.home.write(".openclaw/bin/openclaw", openclaw, true);
    QProcess old;
    old.setProcessEnvironment(test::environmentWithHome(h.home));
    old.start(h.home.filePath(".openclaw/bin/openclaw"), {"old"});
    ASSERT_TRUE(old.waitForStarted());

    QStringList events;
    const StepRunner::Log log{[&](const QString& chunk) { events << "output:" + chunk; },
                              [&](const QString& line) { events << "line:" + line; }};
    test::await(agents.restartGateway([&] { events << "start"; }, log));
    // The awaited call finishes without waiting for the gateway's output, so the start and the
    // banner are what has been seen so far.
    EXPECT_EQ(events, (QStringList{"start", "line:>>> 启动 OpenClaw Gateway...\n"}));
    // Three seconds is well short of the 10 or so the old process would run by itself, so its end
    // is due to the restart.
    EXPECT_TRUE(test::waitUntil([&] { return old.state() == QProcess::NotRunning; }, 3s));
    EXPECT_TRUE(test::waitUntil([&] { return events.size() == 3; }));
    // value() yields an empty string for a missing index, so if no output came this check fails
    // without reading past the list.
    EXPECT_EQ(events.value(2), "output:gateway listening\n");
}
