#include "services/QQBotCommands.h"

#include "services/OpenClawCommands.h"

namespace kavoro {

const QString QQBotCommands::tokenVariable = QStringLiteral("KAVORO_QQBOT_TOKEN");

QString QQBotCommands::builtInPluginInstall() {
    return QStringLiteral("openclaw plugins install @tencent-connect/openclaw-qqbot@latest");
}

QList<ConnectionStep> QQBotCommands::steps(const QString& installCommand,
                                           const QQBotCredentials& credentials) {
    QProcessEnvironment tokenEnvironment;
    tokenEnvironment.insert(tokenVariable, credentials.token());
    return {
        {QStringLiteral("安装 QQ 机器人插件"),
         installCommand.isEmpty() ? builtInPluginInstall() : installCommand},
        // The program ends with status 0 also when the plugin it needs could not be installed;
        // the channel counts as added only once its state is there.
        {QStringLiteral("添加 QQ 机器人频道"),
         OpenClawCommands::resolveProgram() +
             QStringLiteral("; \"$oc\" channels add --channel qqbot --token \"$") + tokenVariable +
             QStringLiteral(
                 "\" && { [ -e ~/.openclaw/qqbot ] || { echo 'QQ 机器人频道未能添加' >&2; exit 1; }; }"),
         tokenEnvironment},
        {QStringLiteral("停止旧网关"), OpenClawCommands::stopGatewaysAndConfirm(), {}, false},
        {QStringLiteral("启动网关"),
         OpenClawCommands::resolveProgram() + QStringLiteral("; ") +
             OpenClawCommands::startGatewayAndConfirm(QStringLiteral("~/.openclaw/gateway.log"))},
    };
}

} // namespace kavoro
