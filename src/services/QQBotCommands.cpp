#include "services/QQBotCommands.h"

#include "utilities/ShellQuoting.h"

namespace kavoro {

QString QQBotCommands::builtInPluginInstall() {
    return QStringLiteral("openclaw plugins install @tencent-connect/openclaw-qqbot@latest");
}

QList<ConnectionStep> QQBotCommands::steps(const QString& installCommand,
                                           const QQBotCredentials& credentials) {
    return {
        {QStringLiteral("安装 QQ 机器人插件"),
         installCommand.isEmpty() ? builtInPluginInstall() : installCommand},
        {QStringLiteral("添加 QQ 机器人频道"),
         QStringLiteral("openclaw channels add --channel qqbot --token ") +
             singleQuotedShellWord(credentials.token())},
        // The bracket keeps the pattern from matching this command's own shell, whose command
        // line holds the pattern's text.
        {QStringLiteral("停止旧网关"),
         QStringLiteral("pkill -f '[o]penclaw gateway' 2>/dev/null; sleep 1; echo '旧网关已停止'")},
        {QStringLiteral("启动网关"),
         QStringLiteral(
             "nohup openclaw gateway > ~/.openclaw/gateway.log 2>&1 & sleep 2 && echo '网关已在后台启动'")},
    };
}

} // namespace kavoro
