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

QCoro::Task<bool> SoftwareMonitorService::isOllamaRunning() {
    try {
        const ShellResult result = co_await m_shell.run(ollamaProbeCommand);
        co_return result.exitCode == 0 && !result.output.isEmpty();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<QMap<QString, bool>> SoftwareMonitorService::checkAllStatus(QStringList softwareIds) {
    const QString ollama = QStringLiteral("ollama");
    QMap<QString, bool> running;
    if (softwareIds.contains(ollama))
        running.insert(ollama, co_await isOllamaRunning());
    for (const QString& id : softwareIds) {
        if (id == ollama)
            continue;
        bool isRunning = false;
        if (const auto name = processName(id)) {
            try {
                const ShellResult result = co_await m_shell.run(QStringLiteral("pgrep -x ") + *name);
                isRunning = result.exitCode == 0;
            } catch (const std::exception&) {
                isRunning = false;
            }
        }
        running.insert(id, isRunning);
    }
    co_return running;
}

} // namespace kavoro
