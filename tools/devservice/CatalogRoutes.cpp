// The software catalog: a few demo programs whose commands are harmless here. They print
// progress, pause briefly and keep their state as marker files under ~/.kavoro-demo, so the
// whole install, start, stop and uninstall cycle can be tried for real. The "openclaw" entry
// installs the project's OpenClaw stand-in (the one the tests use) into ~/.openclaw of the home
// the app runs with, so the agent flows can be tried too; it never replaces anything there
// that is not the stand-in.
#include "DevService.h"

#include "StandInScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <atomic>
#include <memory>

namespace devservice {

namespace {

QJsonObject demoEntry(const QString& id, const QString& name, const QString& description,
                      const QString& category, const QString& iconName, const QJsonArray& dependencies) {
    // The path stays unquoted in the commands below because the shell expands a leading tilde only
    // outside quotes.
    const QString dir = QStringLiteral("~/.kavoro-demo/") + id;
    // The start command gives its process this name and the stop command searches for it, so both
    // must be built from the same string.
    const QString process = QStringLiteral("kavoro-demo-") + id;
    // Five steps of 0.3 seconds, about 1.5 seconds in all, with lines such as "下载中 20%". Only %1
    // is a placeholder; the percent sign after $p is followed by a quote and stays. The loop ends
    // with the status of its last sleep, so the && after it goes on.
    const QString progress = QStringLiteral("for p in 20 40 60 80 100; do echo \"%1 $p%\"; sleep 0.3; done");
    // The marker file "installed" ties the commands together: install writes 1.0.0 into it,
    // upgrade overwrites it with 1.1.0, detect tests for it and prints the directory, and
    // uninstall removes the directory. Start replaces the shell with a sleep renamed through exec
    // -a, a bash feature, so no child is left behind when it is killed. Stop puts the first letter
    // in brackets: '[k]avoro-demo-demo-tool' matches the running process but not the shell whose
    // own command line holds the pattern.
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

// The OpenClaw stand-in, downloaded from this service. A ~/.openclaw that is there without the
// stand-in belongs to a real installation and is left alone.
QJsonObject openClawDemoEntry(const QString& origin) {
    const QString isStandIn =
        QStringLiteral("grep -qs 'Stands in for the OpenClaw' ~/.openclaw/bin/openclaw");
    const QString runtime = QStringLiteral("export PATH=\"$HOME/.openclaw/node/bin:$PATH\"; ");
    return QJsonObject{
        {"id", "openclaw"},
        {"name", "OpenClaw (演示)"},
        {"description",
         "演示用的 OpenClaw 替身程序，装在 ~/.openclaw，可试用配置、网关、QQ 机器人、微信和关闭询问"},
        {"category", "framework"},
        {"iconName", "hammer.circle.fill"},
        {"iconURL", QJsonValue::Null},
        {"installCommand",
         QStringLiteral("if [ -e ~/.openclaw ] && ! ") + isStandIn +
             QStringLiteral("; then echo '~/.openclaw 已存在且不是演示程序，未做改动' >&2; exit 1; fi; "
                            "mkdir -p ~/.openclaw/bin ~/.openclaw/node/bin && curl -fsS ") +
             origin + QStringLiteral("/__demo/stand-ins/openclaw -o ~/.openclaw/bin/openclaw && curl -fsS ") +
             origin +
             QStringLiteral("/__demo/stand-ins/node -o ~/.openclaw/node/bin/node && "
                            "chmod +x ~/.openclaw/bin/openclaw ~/.openclaw/node/bin/node && "
                            "echo '演示版 OpenClaw 已安装到 ~/.openclaw'")},
        {"uninstallCommand",
         isStandIn + QStringLiteral(" && rm -rf ~/.openclaw && echo '演示版 OpenClaw 已删除'")},
        {"startCommand", runtime + QStringLiteral("~/.openclaw/bin/openclaw gateway")},
        {"stopCommand",
         QStringLiteral("pkill -f '[o]penclaw-gateway'; pkill -f '[o]penclaw gateway'; sleep 1; "
                        "! pgrep -f '[o]penclaw-gateway|[o]penclaw gateway' >/dev/null")},
        {"detectCommand", isStandIn + QStringLiteral(" && echo ~/.openclaw/bin/openclaw")},
        {"configCommand",
         runtime +
             QStringLiteral("printf '{\"gateway\":{\"mode\":\"local\"},\"models\":{\"baseUrl\":\"%s\"}}' "
                            "\"$KAVORO_API_URL\" | ~/.openclaw/bin/openclaw config patch --stdin")},
        {"version", "2026.9.6"},
        {"upgradeCommand", QStringLiteral("echo '演示版 OpenClaw 已是最新'")},
        {"homepageURL", QStringLiteral("https://example.com/openclaw")},
        {"dependencies", QJsonArray{}},
        {"files", QJsonArray{}},
    };
}

// The Hermes stand-in, downloaded from this service into ~/.local/bin, where the chat launcher
// looks. A hermes there that is not the stand-in is left alone.
QJsonObject hermesDemoEntry(const QString& origin) {
    // Tests the program file itself and not its directory, since ~/.local/bin is shared with other
    // programs.
    const QString isStandIn = QStringLiteral("grep -qs 'Stands in for the Hermes' ~/.local/bin/hermes");
    // Lets the commands below call hermes by its bare name and find this copy first, even where
    // ~/.local/bin is not on the PATH.
    const QString path = QStringLiteral("export PATH=\"$HOME/.local/bin:$PATH\"; ");
    return QJsonObject{
        {"id", "hermes"},
        {"name", "Hermes Agent (演示)"},
        {"description", "演示用的 Hermes 替身程序，装在 ~/.local/bin/hermes，可试用配置、网关、对话和关闭询问"},
        {"category", "framework"},
        {"iconName", "brain.head.profile"},
        {"iconURL", QJsonValue::Null},
        {"installCommand",
         QStringLiteral("if [ -e ~/.local/bin/hermes ] && ! ") + isStandIn +
             QStringLiteral("; then echo '~/.local/bin/hermes 已存在且不是演示程序，未做改动' >&2; exit 1; fi; "
                            "mkdir -p ~/.local/bin && curl -fsS ") +
             origin +
             QStringLiteral("/__demo/stand-ins/hermes -o ~/.local/bin/hermes && chmod +x ~/.local/bin/hermes && "
                            "echo '演示版 Hermes 已安装到 ~/.local/bin/hermes'")},
        {"uninstallCommand", isStandIn + QStringLiteral(" && rm -rf ~/.hermes ~/.local/bin/hermes && "
                                                        "echo '演示版 Hermes 已删除'")},
        {"startCommand", path + QStringLiteral("hermes gateway")},
        {"stopCommand", QStringLiteral("pkill -f '[h]ermes gateway'")},
        {"detectCommand", isStandIn + QStringLiteral(" && echo ~/.local/bin/hermes")},
        {"configCommand", path + QStringLiteral("hermes config set model.provider openai-api && "
                                                "hermes config set model.base_url \"$KAVORO_API_URL\" && "
                                                "hermes config set OPENAI_API_KEY \"$KAVORO_API_KEY\"")},
        {"version", "0.1.0"},
        {"upgradeCommand", path + QStringLiteral("hermes update")},
        {"homepageURL", QStringLiteral("https://example.com/hermes")},
        {"dependencies", QJsonArray{}},
        {"files", QJsonArray{}},
    };
}

void replyScript(httplib::Response& response, const char* script) {
    // The text has to go out unchanged: curl saves the body as the program file, and the install
    // command makes that file executable.
    response.set_content(script, "text/x-shellscript; charset=utf-8");
}

} // namespace

// The switch for the agent entries is shared by the reset action, the control route and the
// catalog handler. They outlive this call, so each holds a share of it, and it is atomic because
// requests can be served on several threads at once.
void registerCatalogRoutes(DevService& service) {
    // The agent entries are offered once asked for (scripts/run does), so the tests' catalog
    // stays the three harmless programs.
    auto agentDemo = std::make_shared<std::atomic<bool>>(false);
    // Puts the catalog back to the three programs on a reset, so a test that asked for the agents
    // does not change what the next one sees.
    service.onReset([agentDemo] { *agentDemo = false; });
    // Reached as POST /__control/catalog/agents, since controlRoute adds the prefix.
    service.controlRoute("POST", "catalog/agents",
                         [agentDemo](const httplib::Request& request, httplib::Response& response) {
                             // A body that is empty or not a JSON object parses to an empty
                             // object, and a missing or non-boolean "enabled" counts as true. A
                             // bare POST therefore switches the agents on, and only {"enabled":
                             // false} switches them off.
                             const QJsonObject input =
                                 QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
                             *agentDemo = input.value("enabled").toBool(true);
                             DevService::replyJson(response, QJsonObject{{"enabled", agentDemo->load()}});
                         });
    // The paths of these three routes are written out again in the install commands above and have
    // to match them. They answer whether or not the agent entries are switched on.
    service.route("GET", "/__demo/stand-ins/openclaw",
                  [](const httplib::Request&, httplib::Response& response) {
                      replyScript(response, kavoro::standins::openClawProgram());
                  });
    service.route("GET", "/__demo/stand-ins/node", [](const httplib::Request&, httplib::Response& response) {
        replyScript(response, kavoro::standins::nodeProgram());
    });
    service.route("GET", "/__demo/stand-ins/hermes", [](const httplib::Request&, httplib::Response& response) {
        replyScript(response, kavoro::standins::hermesProgram());
    });
    service.route(
        "GET", "/api/v1/software/catalog",
        [&service, agentDemo](const httplib::Request&, httplib::Response& response) {
            // Built anew for each request, so a change of the switch shows in the next reply. Demo
            // Model names demo-runtime as a dependency by its id, which must stay equal to the id
            // of the first entry.
            QJsonArray catalog{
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
            if (*agentDemo) {
                // Asked for here and not at registration, because the address holds the port and
                // that is known only after binding. It goes into the curl commands, so the
                // downloads come back to this same service.
                const QString origin = QString::fromStdString(service.origin());
                catalog.append(openClawDemoEntry(origin));
                catalog.append(hermesDemoEntry(origin));
            }
            DevService::replyJson(response, QJsonObject{{"code", 0}, {"message", "ok"}, {"data", catalog}});
        });
}

} // namespace devservice
