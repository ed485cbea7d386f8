/*
 * Carries out a catalog entry's own shell commands and reports progress through callbacks.
 * Install, upgrade and uninstall differ in their guards and a constant Operation table, and share
 * runCommand, which moves the status from busy to done or error. Start launches its command and
 * lets go of it, while stop waits for a collected result. The guards throw before the first
 * callback, so a refused call leaves output and status untouched.
 */
#include "services/SoftwareInstallService.h"

#include "services/ShellService.h"
#include "services/SoftwareDetectionService.h"
#include "services/StepRunner.h"
#include "utilities/FireAndForget.h"

namespace kavoro {

// The texts and statuses that tell install, upgrade and uninstall apart.
struct SoftwareInstallService::Operation {
    SoftwareStatus busy;
    StepRunner::Lines lines;
    SoftwareStatus done;
    // Builds the exception for a non-zero exit from that status; a plain function pointer, so it
    // takes a static factory of InstallError.
    InstallError (*failed)(qint32);
};

SoftwareInstallService::SoftwareInstallService(ShellService& shell, SoftwareDetectionService& detection)
    : m_shell(shell), m_detection(detection) {}

SoftwareInstallService& SoftwareInstallService::shared() {
    static SoftwareInstallService* instance =
        new SoftwareInstallService(ShellService::shared(), SoftwareDetectionService::shared());
    return *instance;
}

// `op` is a reference used after the co_await, and a coroutine frame does not copy what a
// reference points to. The callers therefore pass function-local statics; a shorter-lived table
// could be gone when the step ends.
QCoro::Task<void> SoftwareInstallService::runCommand(const Operation& op, QString command, QString name,
                                                     OutputHandler onOutput, StatusHandler onStatusChange) {
    onStatusChange(op.busy);
    const ConnectionStep step{name, command};
    const StepRunner::Log log{onOutput};
    const StepRunner::Outcome outcome = co_await StepRunner::runStep(m_shell, step, op.lines, log);
    // A failed launch has no exit status to report, so it leaves with its original exception
    // before exitStatus is dereferenced below.
    if (outcome.launchFailure)
        std::rethrow_exception(outcome.launchFailure);
    if (outcome.succeeded()) {
        onStatusChange(op.done);
        co_return;
    }
    onStatusChange(SoftwareStatus::error);
    throw op.failed(*outcome.exitStatus);
}

QCoro::Task<void> SoftwareInstallService::install(SoftwareCatalogEntry entry,
                                                  QList<SoftwareCatalogEntry> dependencies,
                                                  OutputHandler onOutput, StatusHandler onStatusChange) {
    static const Operation op{SoftwareStatus::installing,
                              {QStringLiteral(">>> 正在安装 %1...\n"),
                               QStringLiteral("\n✅ 安装完成\n"),
                               QStringLiteral("\n❌ 安装失败 (exit code: %1)\n"),
                               {}},
                              SoftwareStatus::installed,
                              &InstallError::installFailed};
    if (entry.installCommand.isEmpty())
        throw InstallError::noInstallCommand();
    // Checked one after the other, each in a shell run of its own, up to the first one missing. A
    // dependency without a detect command counts as missing, since isInstalled answers no for an
    // empty one.
    for (const SoftwareCatalogEntry& dependency : dependencies)
        if (!co_await m_detection.isInstalled(dependency.detectCommand))
            throw InstallError::missingDependency(dependency.name);
    co_await runCommand(op, entry.installCommand, entry.name, std::move(onOutput), std::move(onStatusChange));
}

QCoro::Task<void> SoftwareInstallService::upgrade(SoftwareCatalogEntry entry, OutputHandler onOutput,
                                                  StatusHandler onStatusChange) {
    static const Operation op{SoftwareStatus::upgrading,
                              {QStringLiteral(">>> 正在升级 %1...\n"),
                               QStringLiteral("\n✅ 升级完成\n"),
                               QStringLiteral("\n❌ 升级失败 (exit code: %1)\n"),
                               {}},
                              SoftwareStatus::installed,
                              &InstallError::upgradeFailed};
    if (entry.upgradeCommand.isEmpty())
        throw InstallError::noUpgradeCommand();
    co_await runCommand(op, entry.upgradeCommand, entry.name, std::move(onOutput), std::move(onStatusChange));
}

QCoro::Task<void> SoftwareInstallService::uninstall(SoftwareCatalogEntry entry, OutputHandler onOutput,
                                                    StatusHandler onStatusChange) {
    static const Operation op{SoftwareStatus::uninstalling,
                              {QStringLiteral(">>> 正在卸载 %1...\n"),
                               QStringLiteral("\n✅ 卸载完成\n"),
                               QStringLiteral("\n❌ 卸载失败 (exit code: %1)\n"),
                               {}},
                              SoftwareStatus::notInstalled,
                              &InstallError::uninstallFailed};
    if (entry.uninstallCommand.isEmpty())
        throw InstallError::noUninstallCommand();
    co_await runCommand(op, entry.uninstallCommand, entry.name, std::move(onOutput),
                        std::move(onStatusChange));
}

QCoro::Task<void> SoftwareInstallService::start(SoftwareCatalogEntry entry, OutputHandler onOutput) {
    if (entry.startCommand.isEmpty())
        throw InstallError::noStartCommand();
    // The banner goes out before `onOutput` is moved into the launch; after that the handler can
    // no longer be used here.
    onOutput(QStringLiteral(">>> 正在启动 ") + entry.name + QStringLiteral("...\n"));
    // Nobody waits for a started program; its status and a launch failure are dropped.
    fireAndForget(m_shell.runWithStreaming(entry.startCommand, std::move(onOutput)));
    // Makes this function a coroutine, so the throw above reaches the caller through the awaited
    // task.
    co_return;
}

QCoro::Task<qint32> SoftwareInstallService::stop(SoftwareCatalogEntry entry, OutputHandler onOutput) {
    if (entry.stopCommand.isEmpty())
        throw InstallError::noStopCommand();
    onOutput(QStringLiteral(">>> 正在停止 ") + entry.name + QStringLiteral("...\n"));
    // Collected with `run` rather than streamed: the stop command does not take the cancel slot,
    // and its output arrives in one piece after its end.
    const ShellResult result = co_await m_shell.run(entry.stopCommand);
    if (result.exitCode == 0) {
        onOutput(QStringLiteral("✅ 已停止\n"));
        co_return 0;
    }
    // Many stop commands say nothing on failure: the status, then whatever they printed.
    QString warning = QStringLiteral("⚠️ 停止命令执行完毕: 退出码 %1\n").arg(result.exitCode);
    // The status is filled in before this text is added, so a "%1" printed by the command stays as
    // it is. Status 1 with empty output and the error "no match" gives the warning line, then "no
    // match".
    for (const QString& text : {result.output, result.error})
        if (!text.isEmpty())
            warning += text + QLatin1Char('\n');
    onOutput(warning);
    co_return result.exitCode;
}

QCoro::Task<void> SoftwareInstallService::cancelInstall() {
    co_await m_shell.cancelCurrentProcess();
}

} // namespace kavoro
