#pragma once

#include <QString>

namespace kavoro {

// The shell commands of the WeChat connection.
class WeChatCommands {
public:
    // `origin` + the archive path of the account service.
    static QString pluginArchiveURL(const QString& accountOrigin);

    // `weixinInstallCommand` when it is not empty; otherwise the download of the plugin archive
    // into a private temporary directory (removed afterwards, whatever happened) and its
    // unpacking into OpenClaw's extensions folder.
    static QString install(const QString& weixinInstallCommand, const QString& accountOrigin);
    // Succeeds, printing "旧网关已停止", only once no gateway is left.
    static QString stopOldGateway();
    static QString login();
    // Stops every gateway and starts a new one in the background, its output replacing the
    // log once it listens; fails when it ends or does not come to listen.
    static QString startGateway();
    static QString checkGatewayStatus();
};

} // namespace kavoro
