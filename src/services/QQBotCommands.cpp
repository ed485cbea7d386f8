#include "services/QQBotCommands.h"

#include "services/OpenClawCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavoro {

const QString QQBotCommands::channelVariable = QStringLiteral("KAVORO_QQBOT_CHANNEL");

QString QQBotCommands::builtInPluginInstall() {
    return OpenClawCommands::program(
        QStringLiteral("plugins install @tencent-connect/openclaw-qqbot@latest"));
}

QByteArray QQBotCommands::channelPatch(const QQBotCredentials& credentials) {
    const QJsonObject channel{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("dmPolicy"), QStringLiteral("open")},
        {QStringLiteral("allowFrom"), QJsonArray{QStringLiteral("openclaw:approval-disabled")}},
        {QStringLiteral("appId"), credentials.appId},
        {QStringLiteral("clientSecret"), credentials.appSecret},
    };
    const QJsonObject patch{{QStringLiteral("channels"), QJsonObject{{QStringLiteral("qqbot"), channel}}}};
    return QJsonDocument(patch).toJson(QJsonDocument::Compact);
}

QList<ConnectionStep> QQBotCommands::steps(const QString& installCommand,
                                           const QQBotCredentials& credentials) {
    QProcessEnvironment channelEnvironment;
    channelEnvironment.insert(channelVariable, QString::fromUtf8(channelPatch(credentials)));
    return {
        {QStringLiteral("安装 QQ 机器人插件"),
         installCommand.isEmpty() ? builtInPluginInstall() : installCommand},
        // printf is the shell's own: the settings pass through no other process's arguments.
        // "channels add --token" would put the AppSecret into the command line of every process
        // of the program, and ends with status 0 also when the plugin is missing.
        {QStringLiteral("添加 QQ 机器人频道"),
         OpenClawCommands::resolveProgram() + QStringLiteral("; printf '%s' \"$") + channelVariable +
             QStringLiteral("\" | \"$oc\" config patch --stdin"),
         channelEnvironment},
        {QStringLiteral("停止旧网关"), OpenClawCommands::stopGatewaysAndConfirm(), {}, false},
        {QStringLiteral("启动网关"),
         OpenClawCommands::resolveProgram() + QStringLiteral("; ") +
             OpenClawCommands::startGatewayAndConfirm(QStringLiteral("~/.openclaw/gateway.log"))},
    };
}

} // namespace kavoro
