#include "services/WeChatCommands.h"

namespace kavoro {

const QString WeChatCommands::cliPath = QStringLiteral("$HOME/.openclaw/bin/openclaw");
const QString WeChatCommands::runtimePrefix =
    QStringLiteral("export PATH=\"$HOME/.openclaw/node/bin:$PATH\"");

QString WeChatCommands::pluginArchiveURL(const QString& accountOrigin) {
    return accountOrigin + QStringLiteral("/api/v1/software/files/weixin/download");
}

QString WeChatCommands::install(const QString& weixinInstallCommand, const QString& accountOrigin) {
    if (!weixinInstallCommand.isEmpty())
        return weixinInstallCommand;
    // A fixed name in the shared temporary directory could be planted by another user before
    // the download and would then be unpacked where the gateway runs it: the archive goes to a
    // directory only this user can enter.
    return QStringLiteral("mkdir -p ~/.openclaw/extensions && kavoro_tmp=$(mktemp -d) && { curl -fSL ") +
           pluginArchiveURL(accountOrigin) +
           QStringLiteral(
               " -o \"$kavoro_tmp/openclaw-weixin.zip\" && unzip -qo \"$kavoro_tmp/openclaw-weixin.zip\" "
               "-d ~/.openclaw/extensions/ && echo '插件安装完成'; kavoro_status=$?; rm -rf \"$kavoro_tmp\"; "
               "(exit $kavoro_status); }");
}

QString WeChatCommands::stopOldGateway() {
    return runtimePrefix + QStringLiteral(" && ") + cliPath +
           QStringLiteral(" gateway stop 2>/dev/null; sleep 1; echo '旧网关已停止'");
}

QString WeChatCommands::login() {
    return runtimePrefix + QStringLiteral(" && ") + cliPath +
           QStringLiteral(" channels login --channel openclaw-weixin 2>&1");
}

QString WeChatCommands::startGateway() {
    // The patterns are bracketed and the program path is quoted so that no pattern matches
    // this command's own shell (its command line is this text) while every gateway still does.
    const QString cli = QLatin1Char('"') + cliPath + QLatin1Char('"');
    return runtimePrefix + QStringLiteral(" && ") + cli +
           QStringLiteral(" gateway stop 2>/dev/null; sleep 2; pkill -f '[o]penclaw gateway' 2>/dev/null; "
                          "pkill -f '[o]penclaw-gateway' 2>/dev/null; sleep 1 && nohup ") +
           cli +
           QStringLiteral(" gateway > ~/.openclaw/gateway.log 2>&1 & sleep 3 && echo '网关已在后台启动'");
}

QString WeChatCommands::checkGatewayStatus() {
    return QStringLiteral("sleep 3 && tail -20 ~/.openclaw/gateway.log 2>/dev/null || echo '无法读取日志'");
}

} // namespace kavoro
