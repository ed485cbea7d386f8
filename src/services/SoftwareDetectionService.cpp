/*
 * Turns shell probes into two answers: whether a catalog entry is installed and which version a
 * program reports. The single check and the batch share one verdict in judge; the batch hands its
 * commands to one shell and pairs the results back by position. Launch failures are caught here
 * and become a no or a missing version, so callers cannot tell them from a program that is not
 * there.
 */
#include "services/SoftwareDetectionService.h"

#include "services/OpenClawCommands.h"
#include "services/ShellService.h"

#include <utility>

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
        {QStringLiteral("openclaw"), OpenClawCommands::version()},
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
        co_return judge(co_await m_shell.run(detectCommand));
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
        // Empty output with status 0 comes back as a set but empty string, so callers have to
        // check for that too.
        co_return result.output;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

bool SoftwareDetectionService::judge(const std::optional<ShellResult>& result) {
    return result && result->exitCode == 0 && !result->output.isEmpty();
}

QCoro::Task<QHash<QString, bool>> SoftwareDetectionService::detectAll(QList<SoftwareCatalogEntry> catalog) {
    // One shell for the whole catalog: a login shell per entry made this grow with the
    // catalog at tens of milliseconds each.
    QStringList commands;
    for (const SoftwareCatalogEntry& entry : std::as_const(catalog))
        if (!entry.detectCommand.isEmpty())
            commands.append(entry.detectCommand);
    // Sized up front with empty results: if runEach throws, the assignment never happens and judge
    // reads each one as not installed.
    QList<std::optional<ShellResult>> results(commands.size());
    try {
        results = co_await m_shell.runEach(commands, false);
    } catch (const std::exception&) {
        // Not launched: every entry counts as not installed.
    }
    QHash<QString, bool> installed;
    installed.reserve(catalog.size());
    qsizetype next = 0;
    // `next` moves only for entries that contributed a command, because && skips the call
    // otherwise. With the commands "which a", "" and "which c" there are results 0 and 1: the
    // second entry takes none, the third takes 1. Swapping the operands would shift the later
    // answers.
    for (const SoftwareCatalogEntry& entry : std::as_const(catalog))
        installed.insert(entry.id, !entry.detectCommand.isEmpty() && judge(results.value(next++)));
    co_return installed;
}

} // namespace kavoro
