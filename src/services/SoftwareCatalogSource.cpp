#include "services/SoftwareCatalogSource.h"

#include "models/SoftwareCatalog.h"
#include "platform/ResourceLocator.h"
#include "services/APIService.h"
#include "services/OpenClawCommands.h"
#include "utilities/BuildSettings.h"
#include "utilities/Console.h"

#include <QFile>

namespace kavoro {

namespace {

QList<SoftwareCatalogEntry> makeDefaultCatalog() {
    const BuildSettings& settings = BuildSettings::current();
    SoftwareCatalogEntry openclaw;
    openclaw.id = QStringLiteral("openclaw");
    openclaw.name = QStringLiteral("OpenClaw");
    openclaw.description = QStringLiteral("Kavoro 开源 AI 对话框架，支持本地模型与网页端交互");
    openclaw.category = SoftwareCategory::framework;
    openclaw.iconName = QStringLiteral("hammer.circle.fill");
    // OpenClaw is an npm package. Its data goes only once the program is gone: an uninstall
    // that fails, or leaves an `openclaw` on the search path, keeps it.
    openclaw.uninstallCommand = QStringLiteral(
        "npm uninstall -g openclaw && rm -f ~/.openclaw/bin/openclaw && rehash && "
        "if command -v openclaw >/dev/null; then echo \"openclaw 仍未移除：$(command -v openclaw)\" >&2; "
        "exit 1; fi && rm -rf ~/.openclaw");
    openclaw.startCommand = OpenClawCommands::gateway();
    // A running gateway is "openclaw-gateway" (or "openclaw gateway" from older launchers) and
    // takes a few seconds to shut down; the stop succeeds once none is left. The brackets keep
    // the patterns from matching the stop command's own shell.
    openclaw.stopCommand = QStringLiteral(
        "pkill -f '[o]penclaw-gateway'; pkill -f '[o]penclaw gateway'; sleep 1; for i in $(seq 18); do "
        "pgrep -f '[o]penclaw-gateway|[o]penclaw gateway' >/dev/null || break; sleep 0.5; done; "
        "! pgrep -f '[o]penclaw-gateway|[o]penclaw gateway' >/dev/null");
    openclaw.detectCommand = OpenClawCommands::detect();
    openclaw.homepageURL = settings.vendorWebsite + QStringLiteral("/openclaw");

    SoftwareCatalogEntry hermes;
    hermes.id = QStringLiteral("hermes");
    hermes.name = QStringLiteral("Hermes Agent");
    hermes.description = QStringLiteral("Nous Research 出品的自进化 AI Agent，支持多平台网关");
    hermes.category = SoftwareCategory::framework;
    hermes.iconName = QStringLiteral("brain.head.profile");
    hermes.uninstallCommand = QStringLiteral("rm -rf ~/.hermes ~/.local/bin/hermes");
    hermes.startCommand = QStringLiteral("hermes gateway");
    hermes.stopCommand = QStringLiteral("pkill -f '[h]ermes gateway'");
    hermes.detectCommand = QStringLiteral("which hermes");
    // Hermes ships no setup script; its "config set" stores the provider and the base URL in
    // config.yaml and the key in ~/.hermes/.env.
    hermes.configCommand = QStringLiteral("hermes config set model.provider openai-api && hermes config set "
                                          "model.base_url \"$KAVORO_API_URL\" && "
                                          "hermes config set OPENAI_API_KEY \"$KAVORO_API_KEY\"");
    hermes.upgradeCommand = QStringLiteral("hermes update");
    hermes.homepageURL = settings.sourceHost + QStringLiteral("/NousResearch/hermes-agent");
    return {openclaw, hermes};
}

} // namespace

const QList<SoftwareCatalogEntry>& SoftwareCatalogSource::defaultCatalog() {
    static const QList<SoftwareCatalogEntry> catalog = makeDefaultCatalog();
    return catalog;
}

QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> SoftwareCatalogSource::loadFromServer() {
    co_return co_await loadFromServer(APIService::shared());
}

QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>>
SoftwareCatalogSource::loadFromServer(APIService& api) {
    std::optional<QList<SoftwareCatalogEntry>> data;
    try {
        auto response =
            co_await api.get<APIResponse<QList<SoftwareCatalogEntry>>>(QStringLiteral("/software/catalog"));
        data = std::move(response.data);
    } catch (const APIError& e) {
        consoleLine(QStringLiteral("[Catalog] 服务端加载失败: ") + e.displayText());
        co_return std::nullopt;
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("[Catalog] 服务端加载失败: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    if (!data || data->isEmpty())
        co_return std::nullopt;
    consoleLine(QStringLiteral("[Catalog] 从服务端加载 %1 个软件").arg(data->size()));
    co_return data;
}

QList<SoftwareCatalogEntry> SoftwareCatalogSource::resourceOrDefault(const ResourceLocator& resources) {
    const auto path = resources.pathForResource(QStringLiteral("SoftwareCatalog"), QStringLiteral("json"));
    if (path) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError) {
                try {
                    return SoftwareCatalog::decodeList(bytes);
                } catch (const std::exception&) {
                    // An undecodable file falls back to the built-in list without a word.
                }
            }
        }
    }
    return defaultCatalog();
}

} // namespace kavoro
