/*
 * Runs the controller's agent operations (configuring, opening a chat, switching off approvals)
 * against real shell children in a temporary home. The results are read from outside: files left
 * in the home, the pane text, the error text and the busy flag. The configure tests store a key,
 * load a served catalog, take the item from the library and await the operation, in that order,
 * because the command comes from the loaded catalog entry. Small scripts stand in for the agents'
 * programs and record how they were called. Gateways and terminals run on in the background, so
 * their output is polled for rather than read straight after the call.
 */
#include "viewmodels/SoftwareListViewModel.h"

#include "services/AgentIntegration.h"
#include "services/OpenClawService.h"
#include "services/SoftwareCatalogSource.h"
#include "support/OpenClawStandIn.h"
#include "support/SoftwareFields.h"
#include "support/TaskProbe.h"
#include "viewmodels/SoftwareListHarness.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class SoftwareListAgentFlowsTest : public testing::Test {
protected:
    test::SoftwareListHarness h;
    // Must stay declared after the harness: it is built from the harness's services, and as the
    // later member it is released before the harness shuts them down.
    std::shared_ptr<SoftwareListViewModel> vm = h.make();

    // The command is stored exactly as given, since an empty one and one of blanks lead to
    // different outcomes.
    SoftwareCatalogEntry withConfig(const QString& id, const QString& command) {
        SoftwareCatalogEntry e = test::catalogEntry(id);
        e.configCommand = command;
        return e;
    }
};

} // namespace

TEST_F(SoftwareListAgentFlowsTest, ConfigureHandsTheKeyThroughTheEnvironmentByteForByte) {
    // Pasted into the command's text, this key would break it: the quotes end a quoted word, $HOME
    // expands, the backticks run a program and the line break splits the command.
    const QString key = QString::fromUtf8("sk-'quoted' \"dq\" $HOME ; rm -rf ~ `x` \\ \n second line ✓");
    h.keychain.save("user_api_key", key);
    // The command records what it and a program it starts see, and its own shell's command line.
    const QString command = "printf '%s' \"$KAVORO_API_KEY\" > ~/key.out; "
                            "bash -c 'printf \"%s\" \"$KAVORO_API_URL\"' > ~/url.out; "
                            "tr '\\0' ' ' < /proc/$$/cmdline > ~/cmdline.out; "
                            "mkdir -p ~/.hermes && touch ~/.hermes/config.yaml; echo configured";
    // The command itself travels inside the JSON catalog reply, so its quotes and backslashes have
    // to survive that trip as well.
    h.load(*vm, {withConfig("hermes", command)});
    ASSERT_TRUE(vm->agents().configuredSoftwareIds().isEmpty());
    auto item = h.item("hermes");

    // Connected after the load, so the list holds only the flag's changes during configure.
    QList<bool> operating;
    QObject::connect(vm.get(), &SoftwareListViewModel::isOperatingChanged, vm.get(),
                     [&] { operating << vm->isOperating(); });
    test::await(vm->configure(item));

    // printf '%s' adds no line break, so the file must equal the key exactly. A command that never
    // ran would read as "<missing>" and fail here.
    EXPECT_EQ(h.readHome("key.out"), key);
    EXPECT_EQ(h.readHome("url.out"), "http://gateway.test/v1");
    // An absent file would also pass this check, as "<missing>" holds no "sk-". The next check
    // rules that out by asking for a word of the command itself.
    EXPECT_FALSE(h.readHome("cmdline.out").contains("sk-"));
    EXPECT_TRUE(h.readHome("cmdline.out").contains("configured"));
    // The first line break after "configured" comes from echo, the second belongs to the closing
    // message, which gives the blank line between them.
    EXPECT_EQ(vm->terminalOutput(), ">>> 执行配置 (已注入 API 凭据)\nconfigured\n\n✅ 配置完成\n");
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    // The command created ~/.hermes/config.yaml, and the refresh after a successful run finds it.
    EXPECT_EQ(vm->agents().configuredSoftwareIds(), QSet<QString>{"hermes"});
    EXPECT_EQ(operating, (QList<bool>{true, false}));
    EXPECT_FALSE(QFile::exists(h.home.filePath("rm")));
    h.keychain.remove("user_api_key");
}

TEST_F(SoftwareListAgentFlowsTest, BuiltInHermesConfigurationUsesCommandsHermesHas) {
    // The quote, the non-ASCII character and $x show whether the built-in command quotes the key
    // properly when it passes it on as an argument.
    h.keychain.save("user_api_key", "sk-'内'$x");
    // Hermes's "config set" stand-in: records each call and writes the configuration.
    h.writeTool("hermes",
                "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$HOME/hermes-calls\"; echo >> \"$HOME/hermes-calls\"\n"
                "mkdir -p \"$HOME/.hermes\" && touch \"$HOME/.hermes/config.yaml\"\n");
    // Picked by position, so the next check stops the test if the default catalog is reordered.
    SoftwareCatalogEntry builtIn = SoftwareCatalogSource::defaultCatalog().at(1);
    ASSERT_EQ(builtIn.id, "hermes");

    // The script the old entry named is not part of Hermes.
    SoftwareCatalogEntry old = builtIn;
    old.configCommand = "bash ~/.hermes/hermes-setup.sh";
    h.load(*vm, {old});
    // bash ends with 127 when the script file it is given does not exist, which is the code
    // expected in the pane below.
    test::await(vm->configure(h.item("hermes")));
    EXPECT_EQ(vm->errorMessage(), QString("配置脚本执行失败"));
    EXPECT_TRUE(vm->terminalOutput().contains("exit code: 127")) << vm->terminalOutput().toStdString();

    h.load(*vm, {builtIn});
    QFile::remove(h.home.filePath("hermes-calls")); // the load's version probe
    test::await(vm->configure(h.item("hermes")));
    EXPECT_EQ(vm->errorMessage(), std::nullopt) << vm->terminalOutput().toStdString();
    EXPECT_EQ(vm->agents().configuredSoftwareIds(), QSet<QString>{"hermes"});
    EXPECT_EQ(h.readHome("hermes-calls"), "config|set|model.provider|openai-api|\n"
                                          "config|set|model.base_url|http://gateway.test/v1|\n"
                                          "config|set|OPENAI_API_KEY|sk-'内'$x|\n");
    h.keychain.remove("user_api_key");
}

TEST_F(SoftwareListAgentFlowsTest, ConfigureOutcomes) {
    // An absent key and an empty one are separate inputs here: the first leaves the keychain
    // without an item, the second saves an empty string. Both must end in the same error.
    struct Case {
        const char* name;
        QList<SoftwareCatalogEntry> catalog;
        std::optional<QString> key;
        QString shell;  // empty: /bin/zsh
        QString output; // empty: the pane is left as it was
        std::optional<QString> error;
    };
    const QString banner = ">>> 执行配置 (已注入 API 凭据)\n";
    // The closing message begins with its own line break, so "half\n" is followed by a blank line,
    // while the command of blanks prints nothing and leaves just one break after the banner. The
    // failing rows whose commands mention config.yaml are traps: a command run without a key, or a
    // refresh after exit 3, would make "hermes" show up as configured.
    const Case cases[] = {
        {"no entry", {test::catalogEntry("hermes-other")}, {}, {}, {}, "该软件没有配置命令"},
        {"empty command", {withConfig("hermes", "")}, {}, {}, {}, "该软件没有配置命令"},
        {"blanks count as a command",
         {withConfig("hermes", "   ")},
         "k",
         {},
         banner + "\n✅ 配置完成\n",
         std::nullopt},
        {"exit 3",
         {withConfig("hermes", "echo half; mkdir -p ~/.hermes; touch ~/.hermes/config.yaml; exit 3")},
         "k",
         {},
         banner + "half\n\n❌ 配置失败 (exit code: 3)\n",
         "配置脚本执行失败"},
        {"no stored key: nothing runs",
         {withConfig("hermes", "mkdir -p ~/.hermes; touch ~/.hermes/config.yaml")},
         {},
         {},
         "❌ 配置失败: 未找到账户的 API 密钥，请重新登录后再配置\n",
         "未找到账户的 API 密钥，请重新登录后再配置"},
        {"an empty stored key: nothing runs",
         {withConfig("hermes", "mkdir -p ~/.hermes; touch ~/.hermes/config.yaml")},
         "",
         {},
         "❌ 配置失败: 未找到账户的 API 密钥，请重新登录后再配置\n",
         "未找到账户的 API 密钥，请重新登录后再配置"},
        {"two entries of one id: the item's, the last",
         {withConfig("hermes", "echo first"), withConfig("hermes", "echo second")},
         "k",
         {},
         banner + "second\n\n✅ 配置完成\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "exit 3" row leaves a config.yaml behind. The next row's load would find it and fill
        // the configured set, which each row expects to be empty.
        QDir(h.home.filePath(".hermes")).removeRecursively();
        h.keychain.remove("user_api_key");
        if (c.key)
            h.keychain.save("user_api_key", *c.key);
        // A new controller starts with an empty pane and no error, so one row's text cannot reach
        // the next. The library and the agents still come from the one harness.
        auto controller = h.make();
        h.load(*controller, c.catalog);
        controller->agents().setApprovalsDisabled(true); // untouched by configure
        // An item the catalog does not list has its own, empty entry.
        test::SoftwareFields f;
        f.id = "hermes";
        // The fallback serves the first row, whose catalog lists only "hermes-other".
        const AISoftwarePtr item = h.item("hermes") ? h.item("hermes") : test::makeSoftware(f);
        test::await(controller->configure(item));
        EXPECT_EQ(controller->terminalOutput(), c.output);
        EXPECT_EQ(controller->errorMessage(), c.error);
        EXPECT_FALSE(controller->isOperating());
        // Only a successful run refreshes the configured set.
        EXPECT_TRUE(controller->agents().configuredSoftwareIds().isEmpty());
    }
    h.keychain.remove("user_api_key");
}

TEST_F(SoftwareListAgentFlowsTest, ConfigureWhenTheShellCannotStart) {
    h.keychain.save("user_api_key", "k");
    h.load(*vm, {withConfig("hermes", "echo never")});
    // Swapped only after the load, which needs a working shell for its version probes.
    h.shell.setShellProgram(h.home.filePath("no-such-shell"));
    test::await(vm->configure(h.item("hermes")));
    // Stops here without an error text, because the checks below dereference it. The wording comes
    // from the failed start and is not fixed; the pane merely has to repeat the same text.
    ASSERT_TRUE(vm->errorMessage());
    EXPECT_FALSE(vm->errorMessage()->isEmpty());
    EXPECT_EQ(vm->terminalOutput(),
              ">>> 执行配置 (已注入 API 凭据)\n❌ 执行失败: " + *vm->errorMessage() + "\n");
    EXPECT_FALSE(vm->isOperating());
}

TEST_F(SoftwareListAgentFlowsTest, OpenChatReplacesThePaneWithTheGatewaysOutput) {
    h.load(*vm, {test::catalogEntry("openclaw")});
    auto item = h.item("openclaw");
    // Without the program the pane shows the shell's complaint.
    test::await(vm->openChat(item));
    EXPECT_EQ(vm->terminalOutput(), ">>> 启动 OpenClaw Gateway...\n");
    // The shell's output arrives after openChat has returned. The search is case-sensitive, so the
    // banner's "OpenClaw" does not satisfy it and the wait really is for the complaint.
    ASSERT_TRUE(test::waitUntil([&] { return vm->terminalOutput().contains("openclaw"); }, 5s));
    EXPECT_TRUE(vm->terminalOutput().contains("command not found: openclaw"))
        << vm->terminalOutput().toStdString();

    // An npm install puts the program only on the search path; the old fixed path ended with 127.
    h.writeTool("openclaw", "#!/bin/bash\necho \"search path $1\"\nsleep 5\n");
    // Shows that the fixed path does not exist yet, so the output awaited next can only come from
    // the program on the search path.
    EXPECT_EQ(test::await(h.shell.run("~/.openclaw/bin/openclaw gateway")).exitCode, 127);
    // The later comparison is for equality, so it also proves that the earlier complaint was
    // replaced and not appended to. "search path gateway" is the script's text with its first
    // argument, "gateway".
    test::await(vm->openChat(item));
    EXPECT_TRUE(test::waitUntil(
        [&] { return vm->terminalOutput() == ">>> 启动 OpenClaw Gateway...\nsearch path gateway\n"; }, 5s))
        << vm->terminalOutput().toStdString();

    // The fixed path, where it exists, comes first.
    h.home.write(".openclaw/bin/openclaw", "#!/bin/bash\necho \"gateway $1 up\"\nsleep 5\n", true);
    // The probe starts the task without waiting for it, which makes it possible to see the state
    // at the moment of return. The program on the search path is still there, so "gateway gateway
    // up" below proves which of the two was chosen.
    auto started = test::probe(vm->openChat(item));
    // Returns at once, with only the banner in the pane and no busy flag.
    EXPECT_TRUE(started->done);
    EXPECT_EQ(vm->terminalOutput(), ">>> 启动 OpenClaw Gateway...\n");
    EXPECT_FALSE(vm->isOperating());
    EXPECT_TRUE(test::waitUntil(
        [&] { return vm->terminalOutput() == ">>> 启动 OpenClaw Gateway...\ngateway gateway up\n"; }, 5s));
}

TEST_F(SoftwareListAgentFlowsTest, OpenHermesChatHandsTheLauncherToTheTerminal) {
    h.tools.write("x-terminal-emulator", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n",
                  true);
    // Set beforehand so that the last check can show that opening the chat leaves this flag alone.
    vm->agents().setWeChatConnected(true);
    test::SoftwareFields f;
    f.id = "hermes";
    test::await(vm->openHermesChat(test::makeSoftware(f)));
    const QString launcher = h.launcherDir.filePath("hermes-chat.command");
    QFile written(launcher);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), HermesChatLauncher::launcherText(h.home.path()).toUtf8());
    QFile args(h.tools.filePath("args"));
    // The redirection creates the file before printf fills it, so existence alone would let the
    // read come too early.
    ASSERT_TRUE(test::waitUntil([&] { return args.exists() && args.size() > 0; }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Exactly two arguments: "-e" and the launcher's path, unsplit.
    EXPECT_EQ(args.readAll(), "-e|" + launcher.toUtf8() + "|");
    EXPECT_EQ(vm->terminalOutput(), "");
    EXPECT_TRUE(vm->agents().isWeChatConnected());
}

// The agents' own tests cover the edit; the page switches off the one it shows.
TEST_F(SoftwareListAgentFlowsTest, DisableApprovalsSwitchesOffTheSelectedAgent) {
    test::SoftwareFields f;
    f.id = "hermes";
    // The selection decides which agent is edited; without one the call takes OpenClaw's branch.
    vm->setSelectedSoftware(test::makeSoftware(f));
    h.home.write(".hermes/config.yaml", "approvals:\n  mode: manual\n");
    test::await(vm->disableApprovals());
    // The quotes matter: YAML 1.1 parsers read a bare off as the boolean false, not as text.
    EXPECT_EQ(h.readHome(".hermes/config.yaml"), "approvals:\n  mode: \"off\"\n");
    EXPECT_TRUE(vm->agents().isApprovalsDisabled());
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    // No such directory means that OpenClaw's branch did not run as well.
    EXPECT_FALSE(QFile::exists(h.home.filePath(".openclaw")));
}

TEST_F(SoftwareListAgentFlowsTest, DisableApprovalsForOpenClawStoresThemAndRestartsTheGateway) {
    test::OpenClawStandIn openclaw(h.home);
    // An earlier switch-off left the old file, which the program refuses to run beside.
    h.home.write(".openclaw/exec-approvals.json", OpenClawService::approvalFileContent());
    // The old file alone does not count as switched off, so the flag's later change comes from the
    // call under test.
    test::await(vm->checkApprovalsStatus());
    EXPECT_FALSE(vm->agents().isApprovalsDisabled());

    // No selection: OpenClaw's branch. No "~/.openclaw/logs" yet: the restart creates it.
    test::await(vm->disableApprovals());
    EXPECT_EQ(openclaw.storedApprovals(), OpenClawService::approvalFileContent());
    EXPECT_FALSE(QFile::exists(h.home.filePath(".openclaw/exec-approvals.json")));
    EXPECT_TRUE(vm->agents().isApprovalsDisabled());
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    EXPECT_EQ(vm->terminalOutput(), "");
    // The gateway starts in the background and may write its log after the call has returned,
    // hence the polling.
    EXPECT_TRUE(test::waitUntil([&] {
        return h.readHome(".openclaw/logs/gateway.log").contains("[gateway] listening on") &&
               openclaw.gatewayStarts() == 1;
    }));
}

TEST_F(SoftwareListAgentFlowsTest, DisableApprovalsForOpenClawShowsTheProgramsFailure) {
    test::OpenClawStandIn openclaw(h.home);
    h.home.write(".openclaw/state", "in the way"); // the program cannot store them
    test::await(vm->disableApprovals());
    ASSERT_TRUE(vm->errorMessage());
    // The prefix is fixed, and the program's own complaint has to follow it so that the user sees
    // the cause.
    EXPECT_TRUE(vm->errorMessage()->startsWith("写入 exec-approvals.json 失败："));
    EXPECT_TRUE(vm->errorMessage()->contains("cannot store exec approvals"))
        << vm->errorMessage()->toStdString();
    EXPECT_FALSE(vm->agents().isApprovalsDisabled());
    // An absence cannot be polled for, so a wrongly started gateway gets this time to show itself
    // before the count is read.
    test::spin(300ms);
    EXPECT_EQ(openclaw.gatewayStarts(), 0) << "no restart after a failure";
}
