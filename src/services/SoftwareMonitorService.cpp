/*
 * Turns software ids into running flags by way of shell commands: a curl request for the model
 * server, a pgrep for each other id that has a process name. A batch goes through checkAllStatus,
 * which pairs commands, ids and results by position; isRunning sends a single id down the same
 * path once hasCheck has confirmed it can be told. A shell call that throws reads as not running.
 */
#include "services/SoftwareMonitorService.h"

#include "services/ShellService.h"

namespace kavoro {

const QString SoftwareMonitorService::ollamaProbeCommand =
    QStringLiteral("curl -s http://localhost:11434/api/version");

SoftwareMonitorService::SoftwareMonitorService(ShellService& shell) : m_shell(shell) {}

SoftwareMonitorService& SoftwareMonitorService::shared() {
    static SoftwareMonitorService* instance = new SoftwareMonitorService(ShellService::shared());
    return *instance;
}

std::optional<QString> SoftwareMonitorService::processName(const QString& softwareId) {
    static const QMap<QString, QString> names{
        {QStringLiteral("stable-diffusion"), QStringLiteral("DiffusionBee")},
        {QStringLiteral("crewai"), QStringLiteral("crewai")},
        // The gateway names its process "openclaw-gateway", which the kernel keeps as its
        // first 15 characters; the program that starts it is only "node".
        {QStringLiteral("openclaw"), QStringLiteral("openclaw-gatewa")},
        {QStringLiteral("hermes"), QStringLiteral("hermes")},
    };
    const auto it = names.constFind(softwareId);
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

bool SoftwareMonitorService::hasCheck(const QString& softwareId) {
    return softwareId == QLatin1String("ollama") || processName(softwareId);
}

QCoro::Task<bool> SoftwareMonitorService::isOllamaRunning() {
    try {
        const ShellResult result = co_await m_shell.run(ollamaProbeCommand);
        // curl exits with 0 on an HTTP error status too, so what counts is that something answered
        // with a body.
        co_return result.exitCode == 0 && !result.output.isEmpty();
    } catch (const std::exception&) {
        co_return false;
    }
}

// The list is taken by value so that the coroutine's own copy outlives its suspension.
QCoro::Task<QMap<QString, bool>> SoftwareMonitorService::checkAllStatus(QStringList softwareIds) {
    const QString ollama = QStringLiteral("ollama");
    // The probes in their order (the model server first), all in one shell.
    QStringList commands;
    QStringList probed;
    if (softwareIds.contains(ollama)) {
        commands.append(ollamaProbeCommand);
        probed.append(ollama);
    }
    for (const QString& id : softwareIds) {
        if (id == ollama)
            continue;
        if (const auto name = processName(id)) {
            // -x compares the whole name, hence the 15-character form in the table: the full 16
            // characters would match nothing.
            commands.append(QStringLiteral("pgrep -x ") + *name);
            probed.append(id);
        }
    }
    // One empty slot per command, so that after a throw each probe still finds a result, and it
    // reads as false.
    QList<std::optional<ShellResult>> results(commands.size());
    try {
        results = co_await m_shell.runEach(commands, false);
    } catch (const std::exception&) {
        // Not launched: nothing counts as running.
    }
    QMap<QString, bool> running;
    for (qsizetype i = 0; i < probed.size(); ++i) {
        const std::optional<ShellResult>& result = results.value(i);
        running.insert(probed[i],
                       result && result->exitCode == 0 && (probed[i] != ollama || !result->output.isEmpty()));
    }
    // With "hermes", "ollama" and an unknown "x", slot 0 is ollama and slot 1 hermes; "x" gets its
    // false here.
    for (const QString& id : softwareIds)
        if (!running.contains(id))
            running.insert(id, false);
    co_return running;
}

QCoro::Task<std::optional<bool>> SoftwareMonitorService::isRunning(QString softwareId) {
    // Without this an unknown id would come back as false, indistinguishable from a program that
    // has ended.
    if (!hasCheck(softwareId))
        co_return std::nullopt;
    // A named list: g++ 12 mishandles a temporary inside the awaited call.
    const QStringList ids{softwareId};
    const QMap<QString, bool> running = co_await checkAllStatus(ids);
    co_return running.value(softwareId, false);
}

} // namespace kavoro
