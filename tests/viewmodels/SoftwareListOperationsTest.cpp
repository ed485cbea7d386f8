/*
 * Runs real shell commands through SoftwareListViewModel and checks what the user and the store
 * end up with: item status, pane text, error message and saved record. The fixture builds a view
 * model on a harness that supplies the home, the tools and the store; a test loads a small
 * catalog, runs an operation and compares the results. Where the order of steps matters, the
 * timeline holds status changes, saves, errors and busy state as one list of strings, often
 * cleared after setup so that only the tested operation remains. Two tests near the end check what
 * a running install does once its view model is deleted or released.
 */
#include "viewmodels/SoftwareListViewModel.h"

#include "support/TaskProbe.h"
#include "viewmodels/SoftwareListHarness.h"
#include "viewmodels/TerminalOutputContent.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class SoftwareListOperationsTest : public testing::Test {
protected:
    // Must stay declared before vm: members are initialized in this order and vm's initializer
    // calls h.make(). Destruction runs in reverse, so the harness also outlives the fixture's own
    // reference to the view model.
    test::SoftwareListHarness h;
    std::shared_ptr<SoftwareListViewModel> vm = h.make();
    test::Timeline timeline;

    // "crewai" has a version probe ("crewai --version") and a process check.
    SoftwareCatalogEntry crewai(const QString& install, bool installed = false) {
        // Detection decides the status an item has after loading: a command that prints a path
        // makes it installed, the empty one leaves it not installed. Version 1.1 is the catalog's
        // figure and differs from what the tools written by the tests print, so the two sources
        // can be told apart.
        SoftwareCatalogEntry e = test::catalogEntry("crewai", "CrewAI");
        e.installCommand = install;
        e.detectCommand = installed ? "echo /usr/bin/crewai" : "";
        e.version = "1.1";
        return e;
    }

    // Watching starts only after the load, because it needs the item that the load creates. When
    // the id is not in the list the result is null and nothing is watched, so a test that goes on
    // to use the item should assert it first.
    AISoftwarePtr loadAndWatch(const QList<SoftwareCatalogEntry>& catalog, const QString& id) {
        h.load(*vm, catalog);
        AISoftwarePtr item = h.item(id);
        if (item)
            timeline.watch(*vm, *item, h.store);
        return item;
    }
};

} // namespace

TEST_F(SoftwareListOperationsTest, InstallThatSucceeds) {
    h.writeTool("crewai", "#!/bin/sh\necho 'crewai 0.9.1'\n");
    // Taken before the load and the install, so it is a lower bound for the installation time
    // checked below.
    const QDateTime before = QDateTime::currentDateTime();
    AISoftwarePtr item = loadAndWatch({crewai("echo step-1; echo step-2")}, "crewai");
    ASSERT_TRUE(item);
    ASSERT_EQ(item->status(), SoftwareStatus::notInstalled);

    test::await(vm->install(item));

    // The final status is saved before the view model goes idle, and the version probe comes last,
    // after idle. The probed version therefore replaces the catalog's 1.1 only once the operation
    // is over.
    EXPECT_EQ(timeline.events,
              (QStringList{"operating", "status:installing", "saved:installing", "status:installed",
                           "saved:installed", "idle", "version:crewai 0.9.1"}));
    // The empty line before the result is there because the closing banner begins with its own
    // line feed, after the one that ended step-2.
    EXPECT_EQ(vm->terminalOutput(), ">>> 正在安装 CrewAI...\nstep-1\nstep-2\n\n✅ 安装完成\n");
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
    EXPECT_FALSE(vm->isOperating());
    ASSERT_TRUE(item->installedAt());
    EXPECT_GE(*item->installedAt(), before);
    const auto record = h.store.loadAll().value("crewai");
    EXPECT_EQ(record.status, SoftwareStatus::installed);
    EXPECT_EQ(record.version, "crewai 0.9.1");
    EXPECT_EQ(record.installedAt, item->installedAt());
}

TEST_F(SoftwareListOperationsTest, InstallThatExitsOne) {
    // The tool exists although the install fails. Without it an empty version could also mean that
    // a probe ran and found nothing.
    h.writeTool("crewai", "#!/bin/sh\necho 'crewai 0.9.1'\n");
    AISoftwarePtr item = loadAndWatch({crewai("echo trying; exit 1")}, "crewai");
    test::await(vm->install(item));

    // The error status is stored before the message is raised, and the view model goes idle only
    // after both.
    EXPECT_EQ(timeline.events,
              (QStringList{"operating", "status:installing", "saved:installing", "status:error",
                           "saved:error", "error:安装失败，退出码: 1", "idle"}));
    EXPECT_TRUE(vm->terminalOutput().endsWith("trying\n\n❌ 安装失败 (exit code: 1)\n"));
    EXPECT_EQ(item->version(), ""); // no version probe
    EXPECT_EQ(h.storedStatus("crewai"), SoftwareStatus::error);
}

TEST_F(SoftwareListOperationsTest, MissingDependencyFailsBeforeAnyChangeButAnInstalledItemIsStillProbed) {
    h.writeTool("crewai", "#!/bin/sh\necho 'crewai 2.0'\n");
    SoftwareCatalogEntry runtime = test::catalogEntry("runtime", "Runtime");
    runtime.detectCommand = "exit 1";
    SoftwareCatalogEntry e = crewai("touch ~/must-not-run", true);
    // Only Runtime is named in the expected message: a dependency that the catalog does not list
    // is not reported as missing.
    e.dependencies = {"runtime", "not-in-catalog"};
    AISoftwarePtr item = loadAndWatch({runtime, e}, "crewai");
    ASSERT_EQ(item->status(), SoftwareStatus::installed);
    // A value the probe cannot return, so the later change to "crewai 2.0" must show up as a
    // version event.
    item->setVersion("old");
    timeline.events.clear();

    test::await(vm->install(item));

    EXPECT_EQ(timeline.events,
              (QStringList{"operating", "error:缺少依赖: Runtime，请先安装", "idle", "version:crewai 2.0"}));
    EXPECT_EQ(vm->terminalOutput(), "");
    EXPECT_EQ(item->status(), SoftwareStatus::installed);
    // The install command would have created this file, so its absence proves that the command
    // never ran.
    EXPECT_FALSE(QFile::exists(h.home.filePath("must-not-run")));
}

TEST_F(SoftwareListOperationsTest, CancelEndsTheRunningInstallWithExitFifteen) {
    // The sleep is far longer than the test should take, and the touch after it leaves a trace if
    // the shell survives the cancel.
    AISoftwarePtr item = loadAndWatch({crewai("echo started; sleep 30; touch ~/finished")}, "crewai");
    auto running = test::probe(vm->install(item));
    // Waits for output rather than for the installing status: once "started" is in the pane, the
    // shell is certainly running and the cancel has a child to end.
    ASSERT_TRUE(test::waitUntil([&] { return vm->terminalOutput().contains("started\n"); }));

    test::await(vm->cancelInstall(item));
    // The cancel's own steps are applied before anything the ended install reports.
    EXPECT_EQ(item->status(), SoftwareStatus::notInstalled);
    EXPECT_FALSE(vm->isOperating());
    EXPECT_TRUE(vm->terminalOutput().endsWith("started\n\n⚠️ 已取消\n"));

    // The cancelled install finishes on its own, later than cancelInstall. Its last events can
    // only be compared once its task is done.
    ASSERT_TRUE(test::waitUntil([&] { return running->done; }));
    // 15 is the number of SIGTERM. The ended install reports after the cancel, so its error status
    // replaces not_installed, both in the item and in the store.
    EXPECT_EQ(timeline.events,
              (QStringList{"operating", "status:installing", "saved:installing", "status:not_installed",
                           "idle", "status:error", "saved:error", "error:安装失败，退出码: 15"}));
    EXPECT_TRUE(
        vm->terminalOutput().endsWith("started\n\n⚠️ 已取消\n\n❌ 安装失败 (exit code: 15)\n"))
        << vm->terminalOutput().toStdString();
    EXPECT_EQ(h.storedStatus("crewai"), SoftwareStatus::error);
    EXPECT_FALSE(QFile::exists(h.home.filePath("finished")));
}

TEST_F(SoftwareListOperationsTest, CancelWithoutARunningChild) {
    AISoftwarePtr item = loadAndWatch({crewai("true", true)}, "crewai");
    ASSERT_EQ(item->status(), SoftwareStatus::installed);
    timeline.events.clear();

    test::await(vm->cancelInstall(item));

    // No idle event appears because no operation was under way. The cancel still sets an installed
    // item to not installed and adds its notice to the pane.
    EXPECT_EQ(timeline.events, (QStringList{"status:not_installed"}));
    EXPECT_EQ(vm->terminalOutput(), "\n⚠️ 已取消\n");
    EXPECT_EQ(h.storedStatus("crewai"), SoftwareStatus::notInstalled);
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
}

TEST_F(SoftwareListOperationsTest, StartCountsAsRunningTwoSecondsLaterWhateverTheCommandDid) {
    SoftwareCatalogEntry e = crewai("true", true);
    // Prints a line and fails at once, so neither a living process nor a zero exit code can be the
    // reason for the running status.
    e.startCommand = "echo launching; exit 3";
    AISoftwarePtr item = loadAndWatch({e}, "crewai");
    timeline.events.clear();

    QElapsedTimer clock;
    clock.start();
    auto started = test::probe(vm->start(item));
    // 1.5 s lies inside the two-second wait: the task must still be pending and the status
    // unchanged.
    test::spin(1500ms);
    EXPECT_FALSE(started->done);
    EXPECT_EQ(item->status(), SoftwareStatus::installed);
    ASSERT_TRUE(test::waitUntil([&] { return started->done; }));
    // The clock was started before the call, so the measured time covers the whole wait.
    EXPECT_GE(clock.elapsed(), 2000);

    EXPECT_EQ(timeline.events, (QStringList{"status:running"}));
    EXPECT_EQ(h.storedStatus("crewai"), SoftwareStatus::running);
    // The pane shows the command's output but no line about exit code 3.
    EXPECT_EQ(vm->terminalOutput(), ">>> 正在启动 CrewAI...\nlaunching\n");
}

// After a stop the program's own process check decides its status, whatever the command
// said; where there is no check, a failing command leaves the status as it was.
TEST_F(SoftwareListOperationsTest, StopStatusComesFromAFreshProcessCheck) {
    struct Case {
        const char* name;
        const char* id; // "crewai" has a process check, "notebook" none
        const char* stopCommand;
        bool running; // a process of the program runs before the stop
        QStringList events;
        QString output; // after the banner
        std::optional<QString> error;
    };
    // The message left by the failing install that opens each case. Cases that expect it again
    // show that a stop which succeeds does not clear an older error.
    const QString earlier = QStringLiteral("安装失败，退出码: 2");
    const Case cases[] = {
        {"exits 1, program gone",
         "crewai",
         "echo still-there >&2; exit 1",
         false,
         {"status:stopped"},
         "⚠️ 停止命令执行完毕: 退出码 1\nstill-there\n",
         earlier},
        {"exits 0, program ended by it",
         "crewai",
         "pkill -x crewai",
         true,
         {"status:stopped"},
         "✅ 已停止\n",
         earlier},
        {"exits 0, program still running",
         "crewai",
         "true",
         true,
         {"status:running", "error:CrewAI 仍在运行，未能停止"},
         "✅ 已停止\n❌ CrewAI 仍在运行，未能停止\n",
         "CrewAI 仍在运行，未能停止"},
        {"exits 1 silently, program still running",
         "crewai",
         "exit 1",
         true,
         {"status:running", "error:CrewAI 仍在运行，未能停止"},
         "⚠️ 停止命令执行完毕: 退出码 1\n❌ CrewAI 仍在运行，未能停止\n",
         "CrewAI 仍在运行，未能停止"},
        {"no check, exits 0", "notebook", "echo done", false, {"status:stopped"}, "✅ 已停止\n", earlier},
        {"no check, exits 3",
         "notebook",
         "echo half-way; exit 3",
         false,
         {"error:停止失败，退出码: 3"},
         "⚠️ 停止命令执行完毕: 退出码 3\nhalf-way\n❌ 停止失败，退出码: 3\n",
         "停止失败，退出码: 3"},
    };
    // A process started through this link is named crewai, which is the name that "pkill -x
    // crewai" matches exactly. It does nothing but sleep for the 30 seconds given to it.
    QFile::link("/usr/bin/sleep", h.tools.filePath("crewai"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.id);
        // The install command exits with 2, which produces the earlier message and the error
        // status. The id and name are replaced below for the program without a process check.
        SoftwareCatalogEntry e = crewai("exit 2", true);
        e.id = id;
        e.name = id == "crewai" ? "CrewAI" : "Notebook";
        e.stopCommand = QString::fromLatin1(c.stopCommand);
        // A new view model and timeline for each case, so that no message, output or event carries
        // over. The harness and its store are shared by all cases.
        vm = h.make();
        timeline = test::Timeline();
        AISoftwarePtr item = loadAndWatch({e}, id);
        test::await(vm->install(item));
        ASSERT_EQ(vm->errorMessage(), earlier);
        ASSERT_EQ(item->status(), SoftwareStatus::error);
        QProcess program;
        if (c.running) {
            // A process of this test's home: the process check sees only those.
            program.setProcessEnvironment(test::environmentWithHome(h.home));
            program.start(h.tools.filePath("crewai"), {"30"});
            ASSERT_TRUE(program.waitForStarted());
        }
        // Drops the events of the failed install, leaving only those of the stop.
        timeline.events.clear();

        test::await(vm->stop(item));

        EXPECT_EQ(timeline.events, c.events);
        EXPECT_EQ(vm->terminalOutput(), ">>> 正在停止 " + e.name + "...\n" + c.output);
        EXPECT_EQ(vm->errorMessage(), c.error);
        // The expected status is read from the expected events. Without a status event the item
        // keeps the error left by the install, as in the last case, where the stop exits with 3
        // and there is no check.
        const SoftwareStatus expected = c.events.contains("status:running")   ? SoftwareStatus::running
                                        : c.events.contains("status:stopped") ? SoftwareStatus::stopped
                                                                              : SoftwareStatus::error;
        EXPECT_EQ(item->status(), expected);
        EXPECT_EQ(h.storedStatus(id), expected);
        // Ends a program that outlived its stop, or the next case's process check would find it.
        // Where none was started, both calls do nothing.
        program.kill();
        program.waitForFinished();
    }
}

TEST_F(SoftwareListOperationsTest, FailuresBeforeTheCommandLeaveStatusAndPane) {
    struct Case {
        const char* name;
        // The lambdas are no coroutines themselves; they only pass on the task of the method they
        // call, so one loop can await four different operations.
        std::function<QCoro::Task<void>(SoftwareListViewModel&, AISoftwarePtr)> run;
        QString error;
    };
    const Case cases[] = {
        {"upgrade", [](SoftwareListViewModel& v, AISoftwarePtr i) { return v.upgrade(i); }, "未配置升级命令"},
        {"uninstall", [](SoftwareListViewModel& v, AISoftwarePtr i) { return v.uninstall(i); },
         "未配置卸载命令"},
        {"start", [](SoftwareListViewModel& v, AISoftwarePtr i) { return v.start(i); }, "未配置启动命令"},
        {"stop", [](SoftwareListViewModel& v, AISoftwarePtr i) { return v.stop(i); }, "未配置停止命令"},
    };
    AISoftwarePtr item = loadAndWatch({crewai("true", true)}, "crewai");
    // All cases share one view model. Their messages differ, so one left over from the case before
    // would not pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::await(c.run(*vm, item));
        EXPECT_EQ(vm->errorMessage(), c.error);
        EXPECT_EQ(item->status(), SoftwareStatus::installed);
        EXPECT_EQ(vm->terminalOutput(), "");
    }
}

TEST_F(SoftwareListOperationsTest, UpgradeOfARunningItemTakesTheLatestVersionThenTheProbedOne) {
    // "stable-diffusion" is running while a process named DiffusionBee runs; its version probe
    // answers "GUI App".
    const auto app = h.runProcessNamed("DiffusionBee");
    // The process has to be up before the load, since that is when the item gets its running
    // status.
    ASSERT_EQ(app->state(), QProcess::Running);
    SoftwareCatalogEntry e = test::catalogEntry("stable-diffusion", "Stable Diffusion");
    e.detectCommand = "echo /Applications/DiffusionBee.app";
    e.version = "1.1";
    e.upgradeCommand = "echo upgrading";
    AISoftwarePtr item = loadAndWatch({e}, "stable-diffusion");
    app->kill();
    app->waitForFinished();
    // The process is gone by now, but the status from the load still stands, so the upgrade starts
    // from running.
    ASSERT_EQ(item->status(), SoftwareStatus::running);
    timeline.events.clear();

    test::await(vm->upgrade(item));

    // The catalog's 1.1 is set before the save and the probed text follows after idle. The item
    // ends as installed, not as running again.
    EXPECT_EQ(timeline.events,
              (QStringList{"operating", "status:upgrading", "saved:upgrading", "status:installed",
                           "version:1.1", "saved:installed", "idle", "version:GUI App"}));
    EXPECT_EQ(h.store.loadAll().value("stable-diffusion").version, "GUI App");
    EXPECT_TRUE(vm->terminalOutput().contains("upgrading\n"));
}

TEST_F(SoftwareListOperationsTest, UninstallOfOpenClawThatFailsStillRefreshesTheAgentState) {
    SoftwareCatalogEntry e = test::catalogEntry("openclaw", "OpenClaw");
    // Writes the agent's configuration and then fails. The file is what makes a refresh visible:
    // the id turns up as configured only if the files were read again afterwards.
    e.uninstallCommand = "echo removing > ~/.openclaw/openclaw.json; exit 1";
    // Creates the directory that the redirection in the uninstall command writes into.
    h.home.write(".openclaw/.keep", "");
    h.load(*vm, {e});
    AISoftwarePtr item = h.item("openclaw");
    ASSERT_TRUE(vm->agents().configuredSoftwareIds().isEmpty());
    // Both flags start as true, so that their reset by the failed uninstall can be seen.
    vm->agents().setQQBotConnected(true);
    vm->agents().setWeChatConnected(true);

    test::await(vm->uninstall(item));

    EXPECT_EQ(vm->errorMessage(), "卸载失败，退出码: 1");
    EXPECT_EQ(item->status(), SoftwareStatus::error);
    EXPECT_EQ(vm->agents().configuredSoftwareIds(), QSet<QString>{"openclaw"});
    EXPECT_FALSE(vm->agents().isQQBotConnected());
    EXPECT_FALSE(vm->agents().isWeChatConnected());
}

TEST_F(SoftwareListOperationsTest, UninstallOfAnotherProgramKeepsTheConnectionFlags) {
    SoftwareCatalogEntry e = crewai("true", true);
    // Creates the configuration of a different agent, so hermes among the configured ids shows
    // that the refresh ran here too, while the connection flags stay set.
    e.uninstallCommand = "mkdir -p ~/.hermes && touch ~/.hermes/config.yaml";
    AISoftwarePtr item = loadAndWatch({e}, "crewai");
    // Gives the uninstall a date to remove; otherwise the checks for nullopt would hold without
    // it.
    item->setInstalledAt(QDateTime::currentDateTime());
    vm->agents().setQQBotConnected(true);
    vm->agents().setWeChatConnected(true);

    test::await(vm->uninstall(item));

    EXPECT_EQ(item->status(), SoftwareStatus::notInstalled);
    EXPECT_EQ(item->installedAt(), std::nullopt);
    EXPECT_EQ(h.store.loadAll().value("crewai").installedAt, std::nullopt);
    EXPECT_EQ(vm->agents().configuredSoftwareIds(), QSet<QString>{"hermes"});
    EXPECT_TRUE(vm->agents().isQQBotConnected());
    EXPECT_TRUE(vm->agents().isWeChatConnected());
    EXPECT_EQ(vm->errorMessage(), std::nullopt);
}

TEST_F(SoftwareListOperationsTest, InstalledOpenClawReplacesItsGatewayAndThePane) {
    // One script serves as the gateway, the version probe and an older gateway still running.
    const QByteArray openclaw = "#!/bin/bash\n"
                                "case \"$1\" in\n"
                                "  --version) echo 'openclaw 3.1' ;;\n"
                                // Under another process name, so no stop of a concurrent test ends it.
                                "  gateway) exec /bin/bash -c 'echo \"gateway listening\"; sleep 10' ;;\n"
                                "  old) for i in $(seq 100); do sleep 0.1; done ;;\n"
                                "esac\n";
    h.home.write(".openclaw/bin/openclaw", openclaw, true);
    h.writeTool("openclaw", openclaw);
    // Left alone, this script loops for about ten seconds (100 sleeps of 0.1 s). Ending within the
    // three seconds allowed below therefore means that it was stopped.
    QProcess old;
    old.setProcessEnvironment(test::environmentWithHome(h.home));
    old.start(h.home.filePath(".openclaw/bin/openclaw"), {"old"});
    ASSERT_TRUE(old.waitForStarted());

    SoftwareCatalogEntry e = test::catalogEntry("openclaw", "OpenClaw");
    e.installCommand = "echo installing-openclaw";
    h.load(*vm, {e});
    AISoftwarePtr item = h.item("openclaw");

    test::await(vm->install(item));

    EXPECT_EQ(item->status(), SoftwareStatus::installed);
    EXPECT_EQ(item->version(), "openclaw 3.1");
    // The older gateway was stopped before the new one started.
    EXPECT_TRUE(test::waitUntil([&] { return old.state() == QProcess::NotRunning; }, 3s));
    // The pane starts with the gateway's banner: the install's own output, including
    // installing-openclaw, has been replaced.
    EXPECT_TRUE(vm->terminalOutput().startsWith(">>> 启动 OpenClaw Gateway...\n"));
    // The gateway prints on its own time, possibly after the install task has ended, so its line
    // is waited for before the whole pane is compared.
    EXPECT_TRUE(test::waitUntil([&] { return vm->terminalOutput().contains("gateway listening"); }));
    EXPECT_EQ(vm->terminalOutput(), ">>> 启动 OpenClaw Gateway...\ngateway listening\n");
    EXPECT_FALSE(vm->isOperating());
}

TEST_F(SoftwareListOperationsTest, StatusReportsReachItemAndStoreAfterTheControllerIsGone) {
    // A plain pointer, so that the test alone decides when the controller dies. No shared owner
    // exists that the running install could prolong.
    auto* controller = new SoftwareListViewModel(h.services());
    h.load(*controller, {crewai("sleep 0.5; echo late")});
    AISoftwarePtr item = h.item("crewai");
    auto running = test::probe(controller->install(item));
    // Deleting only after this status makes sure that the install is already under way; the
    // half-second sleep keeps its end for later.
    ASSERT_TRUE(test::waitUntil([&] { return item->status() == SoftwareStatus::installing; }));
    delete controller;

    ASSERT_TRUE(test::waitUntil([&] { return item->status() == SoftwareStatus::installed; }));
    EXPECT_TRUE(test::waitUntil([&] { return h.storedStatus("crewai") == SoftwareStatus::installed; }));
    EXPECT_TRUE(item->installedAt());
}

TEST_F(SoftwareListOperationsTest, ARunningOperationKeepsASharedControllerAlive) {
    h.load(*vm, {crewai("sleep 0.5; echo done-here")});
    AISoftwarePtr item = h.item("crewai");
    std::weak_ptr<SoftwareListViewModel> weak = vm;
    auto running = test::probe(vm->install(item));
    // Gives up the fixture's reference. From here only the running install can keep the view model
    // alive, which the next line checks.
    vm.reset();
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(test::waitUntil([&] { return running->done; }));
    EXPECT_EQ(item->status(), SoftwareStatus::installed);
    // The operation held the last reference and releases it when it ends, so the view model is
    // gone as soon as the task is done.
    EXPECT_TRUE(weak.expired());
}

TEST_F(SoftwareListOperationsTest, OutputIsFilteredAndOnlyItsEndIsKept) {
    struct Case {
        const char* name;
        QString command;
        QString end;       // how the kept output ends
        qsizetype written; // characters the command writes, banners aside
    };
    // 3 MB of lines, then a gateway's gray colour codes cut across two writes.
    const QString lines = QStringLiteral("yes 'building layer: unpacking files ...' | head -c 3000000; ");
    // In the first case a filter that looked at each chunk alone would let "0m" through; 14 is the
    // length of "gateway ready" and its line feed. In the second, a line has 36 characters with
    // its line feed: 83333 of them make 2999988, and the remaining 12 are "building lay", directly
    // followed by the last line.
    const Case cases[] = {
        {"colour codes cut between chunks",
         QStringLiteral(R"(printf '\e[9'; sleep 0.2; printf '0mgateway\e[0m ready\n')"),
         QStringLiteral("gateway ready\n\n✅ 安装完成\n"), 14},
        {"3 MB keep only their end", lines + QStringLiteral(R"(printf '\e[90mlast line\e[0m\n')"),
         QStringLiteral(" ...\nbuilding laylast line\n\n✅ 安装完成\n"), 3000000 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AISoftwarePtr item = loadAndWatch({crewai(c.command)}, "crewai");
        ASSERT_TRUE(item);
        // The largest size seen at any change, because the final size would not reveal that the
        // output had grown too far in between.
        qint64 largest = 0;
        // Context object of the connection. It is destroyed before largest, and the connection
        // goes with it, so the lambda cannot write to a dead variable when vm changes in the next
        // case.
        QObject probe;
        QObject::connect(vm.get(), &SoftwareListViewModel::terminalOutputChanged, &probe,
                         [&] { largest = std::max<qint64>(largest, vm->terminalOutput().size()); });
        test::await(vm->install(item));
        const QString output = vm->terminalOutput();
        EXPECT_TRUE(output.endsWith(c.end)) << output.right(200).toStdString();
        EXPECT_FALSE(output.contains(QChar(0x1B)));
        const QString banners = QStringLiteral(">>> 正在安装 CrewAI...\n\n✅ 安装完成\n");
        // Dropped and kept characters must add up to what was written plus the banners. Removed
        // colour codes count in neither.
        EXPECT_EQ(vm->terminalOutputDropped() + output.size(), banners.size() + c.written);
        EXPECT_LE(largest, TerminalOutputContent::keptCodeUnits + 65536) << "the whole output was kept";
        if (c.written > TerminalOutputContent::keptCodeUnits) {
            EXPECT_GT(vm->terminalOutputDropped(), 0);
            EXPECT_GT(output.size(), TerminalOutputContent::shownCharacters) << "what the pane shows is kept";
        }
        // A new operation starts from an empty output again.
        test::await(vm->stop(item));
        // The entry has no stop command, so even an operation that fails before running anything
        // resets the count, which the 3 MB case had left above zero.
        EXPECT_EQ(vm->terminalOutputDropped(), 0);
    }
}
