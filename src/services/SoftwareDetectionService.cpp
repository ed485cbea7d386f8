#include "services/SoftwareDetectionService.h"

#include "services/ShellService.h"

namespace kavoro {

SoftwareDetectionService::SoftwareDetectionService(ShellService& shell) : m_shell(shell) {}

SoftwareDetectionService& SoftwareDetectionService::shared() {
    static SoftwareDetectionService* instance = new SoftwareDetectionService(ShellService::shared());
    return *instance;
}

std::optional<QString> SoftwareDetectionService::versionCommand(const QString& softwareId) {
    static const QMap<QString, QString> commands{
        {QStringLiteral("ollama"), QStringLiteral("ollama --version")},
        {QStringLiteral("stable-diffusion"), QStringLiteral("echo 'GUI App'")},
        {QStringLiteral("crewai"), QStringLiteral("crewai --version")},
        {QStringLiteral("openclaw"), QStringLiteral("openclaw --version")},
        {QStringLiteral("hermes"), QStringLiteral("hermes version")},
    };
    const auto it = commands.constFind(softwareId);
    if (it == commands.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<bool> SoftwareDetectionService::isInstalled(QString detectCommand) {
    if (detectCommand.isEmpty())
        co_return false;
    try {
        const ShellResult result = co_await m_shell.run(detectCommand);
        co_return result.exitCode == 0 && !result.output.isEmpty();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> SoftwareDetectionService::getVersion(QString softwareId) {
    const auto command = versionCommand(softwareId);
    if (!command)
        co_return std::nullopt;
    try {
        const ShellResult result = co_await m_shell.run(*command);
        if (result.exitCode != 0)
            co_return std::nullopt;
        co_return result.output;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QMap<QString, bool>> SoftwareDetectionService::detectAll(QList<SoftwareCatalogEntry> catalog) {
    QMap<QString, bool> installed;
    for (const SoftwareCatalogEntry& entry : catalog)
        installed.insert(entry.id, co_await isInstalled(entry.detectCommand));
    co_return installed;
}

} // namespace kavoro
