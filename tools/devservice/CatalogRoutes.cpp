// The software catalog: a few demo programs whose commands are harmless here. They print
// progress, pause briefly and keep their state as marker files under ~/.kavoro-demo, so the
// whole install, start, stop and uninstall cycle can be tried for real.
#include "DevService.h"

#include <QJsonArray>
#include <QString>

namespace devservice {

namespace {

QJsonObject demoEntry(const QString& id, const QString& name, const QString& description,
                      const QString& category, const QString& iconName, const QJsonArray& dependencies) {
    const QString dir = QStringLiteral("~/.kavoro-demo/") + id;
    const QString process = QStringLiteral("kavoro-demo-") + id;
    const QString progress = QStringLiteral("for p in 20 40 60 80 100; do echo \"%1 $p%\"; sleep 0.3; done");
    return QJsonObject{
        {"id", id},
        {"name", name},
        {"description", description},
        {"category", category},
        {"iconName", iconName},
        {"iconURL", QJsonValue::Null},
        {"installCommand", progress.arg(QStringLiteral("下载中")) + QStringLiteral(" && mkdir -p ") + dir +
                               QStringLiteral(" && echo 1.0.0 > ") + dir +
                               QStringLiteral("/installed && echo 已写入 ") + dir},
        {"uninstallCommand",
         QStringLiteral("echo 正在删除 ") + dir + QStringLiteral("; sleep 0.5; rm -rf ") + dir},
        {"startCommand", QStringLiteral("echo '%1 已启动'; exec -a %2 sleep 3600").arg(name, process)},
        {"stopCommand", QStringLiteral("pkill -f '[%1]%2'").arg(process.left(1), process.mid(1))},
        {"detectCommand", QStringLiteral("test -f ") + dir + QStringLiteral("/installed && echo ") + dir},
        {"configCommand", QStringLiteral("echo \"配置完成: $KAVORO_API_URL\"")},
        {"version", "1.1.0"},
        {"upgradeCommand", progress.arg(QStringLiteral("升级中")) + QStringLiteral(" && echo 1.1.0 > ") +
                               dir + QStringLiteral("/installed")},
        {"homepageURL", QStringLiteral("https://example.com/") + id},
        {"dependencies", dependencies},
        {"files", QJsonArray{}},
    };
}

} // namespace

void registerCatalogRoutes(DevService& service) {
    service.route(
        "GET", "/api/v1/software/catalog", [](const httplib::Request&, httplib::Response& response) {
            const QJsonArray catalog{
                demoEntry(QStringLiteral("demo-runtime"), QStringLiteral("Demo Runtime"),
                          QStringLiteral("演示用的本地运行时，只写入标记文件"), QStringLiteral("runtime"),
                          QStringLiteral("cpu"), {}),
                demoEntry(QStringLiteral("demo-model"), QStringLiteral("Demo Model"),
                          QStringLiteral("演示用的模型，依赖 Demo Runtime"), QStringLiteral("model"),
                          QStringLiteral("cube.box"), QJsonArray{QStringLiteral("demo-runtime")}),
                demoEntry(QStringLiteral("demo-tool"), QStringLiteral("Demo Tool"),
                          QStringLiteral("演示用的命令行工具"), QStringLiteral("tool"),
                          QStringLiteral("wrench.and.screwdriver"), {}),
            };
            DevService::replyJson(response, QJsonObject{{"code", 0}, {"message", "ok"}, {"data", catalog}});
        });
}

} // namespace devservice
