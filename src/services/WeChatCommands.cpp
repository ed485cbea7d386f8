#include "services/WeChatCommands.h"

#include "services/OpenClawCommands.h"

namespace kavoro {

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
    // "gateway stop" manages only an installed service and refuses without a terminal unless
    // forced; a gateway started in the background is stopped by its process.
    return OpenClawCommands::program(QStringLiteral("gateway stop --force >/dev/null 2>&1; ")) +
           OpenClawCommands::stopGatewaysAndConfirm();
}

QString WeChatCommands::login() {
    return OpenClawCommands::program(QStringLiteral("channels login --channel openclaw-weixin 2>&1"));
}

QString WeChatCommands::startGateway() {
    return OpenClawCommands::program(QStringLiteral("gateway stop --force >/dev/null 2>&1; ")) +
           OpenClawCommands::stopGatewaysAndWait() + QStringLiteral("; ") +
           OpenClawCommands::startGatewayAndConfirm(QStringLiteral("~/.openclaw/gateway.log"));
}

QString WeChatCommands::checkGatewayStatus() {
    return QStringLiteral("sleep 3 && tail -20 ~/.openclaw/gateway.log 2>/dev/null || echo '无法读取日志'");
}

} // namespace kavoro
