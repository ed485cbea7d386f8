/*
 * Runs real shell commands in a temporary home and checks what the install service reports about
 * them. Install, upgrade and uninstall send a busy status, a banner with the command's output and
 * a closing line, then a final status, and throw an InstallError on a non-zero exit. Stop returns
 * the exit code instead of throwing it, and start returns while its command still runs. A Recorder
 * supplies the output and status callbacks and puts both into one list, so comparing that list
 * checks the text and the order together.
 */
#include "services/SoftwareInstallService.h"

#include "services/InstallError.h"
#include "services/ShellService.h"
#include "services/SoftwareCatalogSource.h"
#include "services/SoftwareDetectionService.h"
#include "support/HomeLimitedPkill.h"
#include "support/SoftwareFields.h"
#include "support/TaskProbe.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

// Status changes and output in the order they were reported; consecutive output is joined,
// since a command's output may come in any number of chunks.
struct Recorder {
    // Entries carry the prefix "out:" or "status:". A status between two outputs keeps them apart,
    // as output() joins only onto the last entry.
    QStringList events;
    void output(const QString& text) {
        if (!events.isEmpty() && events.last().startsWith(QStringLiteral("out:")))
            events.last() += text;
        else
            events.append(QStringLiteral("out:") + text);
    }
    void status(SoftwareStatus s) { events.append(QStringLiteral("status:") + rawValue(s)); }
    // The handlers keep a pointer to this recorder, so it has to stay in place until the last
    // output has arrived.
    SoftwareInstallService::OutputHandler onOutput() {
        return [this](const QString& t) { output(t); };
    }
    SoftwareInstallService::StatusHandler onStatus() {
        return [this](SoftwareStatus s) { status(s); };
    }
};

SoftwareCatalogEntry entry(const QString& id, const QString& name) {
    SoftwareCatalogEntry e;
    e.id = id;
    e.name = name;
    return e;
}

// The built-in entry of `id`.
SoftwareCatalogEntry builtIn(const QString& id) {
    // An id that is not built in gives an entry with empty commands, which the service refuses
    // with an InstallError instead of running something.
    for (const SoftwareCatalogEntry& e : SoftwareCatalogSource::defaultCatalog())
        if (e.id == id)
            return e;
    return {};
}

QString out(const QString& text) {
    return QStringLiteral("out:") + text;
}
QString status(SoftwareStatus s) {
    return QStringLiteral("status:") + rawValue(s);
}

class SoftwareInstallServiceTest : public testing::Test {
protected:
    test::TemporaryHome home;
    ShellService shell{home.path()};
    SoftwareDetectionService detection{shell};
    SoftwareInstallService service{shell, detection};
    Recorder recorder;
};

enum class Op { install, upgrade, uninstall };

// Hands back the service's own task without awaiting it, so r must outlive the task. Uninstall is
// returned after the switch, which gives the function a return value on every path.
QCoro::Task<void> perform(SoftwareInstallService& service, Op op, const SoftwareCatalogEntry& entry,
                          Recorder& r) {
    switch (op) {
    case Op::install:
        return service.install(entry, {}, r.onOutput(), r.onStatus());
    case Op::upgrade:
        return service.upgrade(entry, r.onOutput(), r.onStatus());
    case Op::uninstall:
        break;
    }
    return service.uninstall(entry, r.onOutput(), r.onStatus());
}

} // namespace

TEST_F(SoftwareInstallServiceTest, CommandOperationsReportInOrder) {
    struct Case {
        const char* name;
        Op op;
        const char* command;
        QStringList expected;
        std::optional<InstallError> error;
    };
    // The closing line is set off by an empty line, which is why a command without output still
    // leaves two line breaks after the banner. 127 is the shell's code for a command it cannot
    // find; sending standard error to /dev/null keeps the shell's own message out of the expected
    // text.
    const Case cases[] = {
        {"install ok",
         Op::install,
         "print hello",
         {status(SoftwareStatus::installing),
          out(QStringLiteral(">>> 正在安装 OpenClaw...\nhello\n\n✅ 安装完成\n")),
          status(SoftwareStatus::installed)},
         std::nullopt},
        {"install exit 127",
         Op::install,
         "kavoro-no-such-program 2>/dev/null",
         {status(SoftwareStatus::installing),
          out(QStringLiteral(">>> 正在安装 OpenClaw...\n\n❌ 安装失败 (exit code: 127)\n")),
          status(SoftwareStatus::error)},
         InstallError::installFailed(127)},
        {"upgrade ok",
         Op::upgrade,
         "print up",
         {status(SoftwareStatus::upgrading),
          out(QStringLiteral(">>> 正在升级 OpenClaw...\nup\n\n✅ 升级完成\n")),
          status(SoftwareStatus::installed)},
         std::nullopt},
        {"upgrade exit 5",
         Op::upgrade,
         "exit 5",
         {status(SoftwareStatus::upgrading),
          out(QStringLiteral(">>> 正在升级 OpenClaw...\n\n❌ 升级失败 (exit code: 5)\n")),
          status(SoftwareStatus::error)},
         InstallError::upgradeFailed(5)},
        {"uninstall ok",
         Op::uninstall,
         "true",
         {status(SoftwareStatus::uninstalling),
          out(QStringLiteral(">>> 正在卸载 OpenClaw...\n\n✅ 卸载完成\n")),
          status(SoftwareStatus::notInstalled)},
         std::nullopt},
        {"uninstall exit 4",
         Op::uninstall,
         "exit 4",
         {status(SoftwareStatus::uninstalling),
          out(QStringLiteral(">>> 正在卸载 OpenClaw...\n\n❌ 卸载失败 (exit code: 4)\n")),
          status(SoftwareStatus::error)},
         InstallError::uninstallFailed(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        // The banner carries the entry's name.
        SoftwareCatalogEntry e = entry(QStringLiteral("oc"), QStringLiteral("OpenClaw"));
        e.installCommand = e.upgradeCommand = e.uninstallCommand = QString::fromUtf8(c.command);
        std::optional<InstallError> error;
        try {
            test::awaitTask(perform(service, c.op, e, r));
        } catch (const InstallError& failure) {
            error = failure;
        }
        EXPECT_EQ(r.events, c.expected);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(InstallError::installFailed(127).displayText(), QStringLiteral("安装失败，退出码: 127"));
}

TEST_F(SoftwareInstallServiceTest, MissingCommandFailsBeforeAnything) {
    SoftwareCatalogEntry empty = entry(QStringLiteral("x"), QStringLiteral("X"));
    // A dependency that would leave a trace if it were probed.
    SoftwareCatalogEntry dependency = entry(QStringLiteral("d"), QStringLiteral("D"));
    // Install looks for its own command before it checks dependencies, so this file must not
    // appear.
    dependency.detectCommand = QStringLiteral("touch ~/ran");
    {
        // The task type is left open because stop yields an exit code and install yields nothing.
        // A QCoro task can only be moved, hence std::move.
        auto expectFailure = [&](auto task, const InstallError& expected, const char* text) {
            try {
                test::awaitTask(std::move(task));
                ADD_FAILURE() << "no failure for " << text;
            } catch (const InstallError& e) {
                EXPECT_EQ(e, expected);
                EXPECT_EQ(e.displayText(), QString::fromUtf8(text));
            }
        };
        expectFailure(service.install(empty, {dependency}, recorder.onOutput(), recorder.onStatus()),
                      InstallError::noInstallCommand(), "未配置安装命令");
        expectFailure(service.upgrade(empty, recorder.onOutput(), recorder.onStatus()),
                      InstallError::noUpgradeCommand(), "未配置升级命令");
        expectFailure(service.uninstall(empty, recorder.onOutput(), recorder.onStatus()),
                      InstallError::noUninstallCommand(), "未配置卸载命令");
        expectFailure(service.start(empty, recorder.onOutput()), InstallError::noStartCommand(),
                      "未配置启动命令");
        expectFailure(service.stop(empty, recorder.onOutput()), InstallError::noStopCommand(),
                      "未配置停止命令");
    }
    // Gives a command started by mistake time to leave its output or file before their absence is
    // checked.
    test::spin(100ms);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("ran"))));
}

TEST_F(SoftwareInstallServiceTest, DependencyChecks) {
    SoftwareCatalogEntry present = entry(QStringLiteral("present"), QStringLiteral("Present"));
    present.detectCommand = QStringLiteral("print /usr/bin/present");
    // With no detect command there is nothing to prove that it is installed, so it counts as
    // missing.
    SoftwareCatalogEntry undetectable = entry(QStringLiteral("undetectable"), QStringLiteral("Undetectable"));
    SoftwareCatalogEntry absent = entry(QStringLiteral("absent"), QStringLiteral("Absent"));
    absent.detectCommand = QStringLiteral("exit 1");
    SoftwareCatalogEntry probed = entry(QStringLiteral("probed"), QStringLiteral("Probed"));
    // This one would pass as installed, yet it leaves a file when probed. The absence of that file
    // at the end shows that the check stopped at "absent".
    probed.detectCommand = QStringLiteral("touch ~/probed; print yes");

    struct Case {
        const char* name;
        QList<SoftwareCatalogEntry> dependencies;
        std::optional<QString> missing;
    };
    const Case cases[] = {
        {"installed", {present}, std::nullopt},
        {"empty detect command", {undetectable}, QStringLiteral("Undetectable")},
        {"first missing stops the check", {absent, probed}, QStringLiteral("Absent")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        SoftwareCatalogEntry target = entry(QStringLiteral("target"), QStringLiteral("Target"));
        target.installCommand = QStringLiteral("print done");
        try {
            test::awaitTask(service.install(target, c.dependencies, r.onOutput(), r.onStatus()));
            EXPECT_FALSE(c.missing);
            EXPECT_EQ(r.events.last(), status(SoftwareStatus::installed));
        } catch (const InstallError& e) {
            // Stops here for an unexpected error, before the empty c.missing would be
            // dereferenced.
            ASSERT_TRUE(c.missing);
            EXPECT_EQ(e, InstallError::missingDependency(*c.missing));
            EXPECT_EQ(e.displayText(),
                      QStringLiteral("缺少依赖: ") + *c.missing + QStringLiteral("，请先安装"));
            // Dependencies are checked before the installing status is sent, so a refused install
            // reports nothing.
            EXPECT_TRUE(r.events.isEmpty());
        }
    }
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("probed"))));
}

// A failing stop says with which status it ended and what it printed, never an empty line.
TEST_F(SoftwareInstallServiceTest, StopReportsAFailingCommandAsAWarning) {
    struct Case {
        const char* command;
        qint32 status;
        QString expected;
    };
    // The warning shows standard output first, then standard error, with blanks trimmed from the
    // ends: '  still running  ' becomes "still running". In the third case half-way and refused
    // follow on separate lines and 3 is returned. A successful stop leaves its output out, so
    // "stopped" does not appear.
    const Case cases[] = {
        {"print -u2 '  still running  '; exit 1", 1,
         QStringLiteral(
             ">>> 正在停止 Tool...\n⚠️ 停止命令执行完毕: 退出码 1\nstill running\n")},
        {"exit 1", 1,
         QStringLiteral(">>> 正在停止 Tool...\n⚠️ 停止命令执行完毕: 退出码 1\n")},
        {"print half-way; print -u2 refused; exit 3", 3,
         QStringLiteral(
             ">>> 正在停止 Tool...\n⚠️ 停止命令执行完毕: 退出码 3\nhalf-way\nrefused\n")},
        {"print stopped", 0, QStringLiteral(">>> 正在停止 Tool...\n✅ 已停止\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Recorder r;
        SoftwareCatalogEntry e = entry(QStringLiteral("tool"), QStringLiteral("Tool"));
        e.stopCommand = QString::fromUtf8(c.command);
        EXPECT_EQ(test::awaitTask(service.stop(e, r.onOutput())), c.status);
        EXPECT_EQ(r.events, QStringList{out(c.expected)});
    }
}

// The built-in stop commands end their program and not their own shell.
TEST_F(SoftwareInstallServiceTest, BuiltInStopCommandsStopTheirProgram) {
    const struct {
        const char* id;
        const char* processTitle;
        // With nothing left to stop: OpenClaw's command confirms that no gateway runs.
        bool succeedsWithNothingToStop;
    } cases[] = {{"openclaw", "openclaw-gateway", true},
                 {"openclaw", "openclaw gateway", true},
                 {"hermes", "hermes gateway", false}};
    test::installHomeLimitedPkill(home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processTitle);
        QProcess program;
        program.setProcessEnvironment(test::environmentWithHome(home));
        // exec -a turns bash into sleep under the given title, so a search of full command lines
        // finds a program that looks like the real one. The sleep ends by itself after 60 seconds.
        program.start(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec -a '%1' sleep 60").arg(QLatin1String(c.processTitle))});
        ASSERT_TRUE(program.waitForStarted());
        // waitForStarted only says that bash runs; the pause lets its exec set the title before
        // anything searches for it.
        test::spin(100ms);

        const QString stopCommand = builtIn(QString::fromLatin1(c.id)).stopCommand;
        // Run directly, so the exit code is the command's own. Had its pattern matched the shell
        // that runs it, that shell would have been killed and 0 would not come back.
        const ShellResult result = test::awaitTask(shell.run(stopCommand));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(test::waitUntil([&] { return program.state() == QProcess::NotRunning; }))
            << "not stopped";

        // Through the install service, with nothing left to stop, the stop still runs to its end.
        Recorder r;
        test::awaitTask(service.stop(builtIn(QString::fromLatin1(c.id)), r.onOutput()));
        ASSERT_EQ(r.events.size(), 1);
        EXPECT_EQ(r.events[0].contains(QStringLiteral("✅ 已停止")), c.succeedsWithNothingToStop)
            << r.events[0].toStdString();
    }
    // The old stop command never matched the gateway a current release runs.
    QProcess gateway;
    gateway.setProcessEnvironment(test::environmentWithHome(home));
    gateway.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), QStringLiteral("exec -a openclaw-gateway sleep 60")});
    ASSERT_TRUE(gateway.waitForStarted());
    test::spin(100ms);
    // The bracket makes the pattern match "openclaw serve" but not its own text in the command
    // line of the shell. The gateway's command line is "openclaw-gateway 60", so pkill finds
    // nothing and returns non-zero.
    EXPECT_NE(test::awaitTask(shell.run(QStringLiteral("pkill -f '[o]penclaw serve'"))).exitCode, 0);
    EXPECT_EQ(gateway.state(), QProcess::Running);
    // And with a program to stop, the service reports success.
    Recorder r;
    // The gateway started above is still alive, so this stop has a program to end.
    test::awaitTask(service.stop(builtIn(QStringLiteral("openclaw")), r.onOutput()));
    EXPECT_EQ(r.events, QStringList{out(QStringLiteral(">>> 正在停止 OpenClaw...\n✅ 已停止\n"))});
    EXPECT_TRUE(test::waitUntil([&] { return gateway.state() == QProcess::NotRunning; }));
}

TEST_F(SoftwareInstallServiceTest, StartReturnsBeforeTheCommandsOutput) {
    SoftwareCatalogEntry e = entry(QStringLiteral("svc"), QStringLiteral("Service"));
    // The 0.3 seconds put the output after start has returned; the first check therefore sees the
    // banner alone.
    e.startCommand = QStringLiteral("sleep 0.3; print started");
    test::awaitTask(service.start(e, recorder.onOutput()));
    EXPECT_EQ(recorder.events, QStringList{out(QStringLiteral(">>> 正在启动 Service...\n"))});
    // The late output goes to the same handler and joins the banner's entry.
    ASSERT_TRUE(
        test::waitUntil([&] { return recorder.events.last().endsWith(QStringLiteral("started\n")); }));
    EXPECT_EQ(recorder.events, QStringList{out(QStringLiteral(">>> 正在启动 Service...\nstarted\n"))});
    // The started command ends before the fixture's shell and recorder go away.
    ASSERT_TRUE(test::waitUntil([&] { return !shell.hasCurrentStreamingProcess(); }));
}

TEST_F(SoftwareInstallServiceTest, CancelEndsTheRunningInstall) {
    test::awaitTask(service.cancelInstall()); // nothing running: nothing happens

    SoftwareCatalogEntry e = entry(QStringLiteral("big"), QStringLiteral("Big"));
    // A pipeline makes the shell wait for two child processes. If only the pipeline ended and the
    // shell went on, "end" would appear in the output.
    e.installCommand = QStringLiteral("print begin; sleep 60 | cat; print end");
    auto install = test::probe(service.install(e, {}, recorder.onOutput(), recorder.onStatus()));
    // events[0] is the installing status and events[1] the joined output. Seeing "begin" there
    // means that the command is running; a cancel before that might find no process to end.
    ASSERT_TRUE(
        test::waitUntil([&] { return recorder.events.size() >= 2 && recorder.events[1].contains("begin"); }));
    test::awaitTask(service.cancelInstall());
    ASSERT_TRUE(test::waitUntil([&] { return install->done; }));
    // Rethrowing an empty exception pointer is undefined, so the test stops here if there is none.
    ASSERT_TRUE(install->error);
    try {
        std::rethrow_exception(install->error);
    } catch (const InstallError& error) {
        // A cancelled install ends like a failed one: 15, the number of SIGTERM, takes the place
        // of the exit code, and the status becomes error.
        EXPECT_EQ(error, InstallError::installFailed(15));
    }
    EXPECT_EQ(recorder.events,
              (QStringList{status(SoftwareStatus::installing),
                           out(QStringLiteral(">>> 正在安装 Big...\nbegin\n\n❌ 安装失败 (exit code: 15)\n")),
                           status(SoftwareStatus::error)}));
}
