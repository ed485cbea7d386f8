#pragma once

#include <QString>

namespace kavoro {

// The shell commands of the WeChat connection.
class WeChatCommands {
public:
    static const QString cliPath;       // $HOME/.openclaw/bin/openclaw
    static const QString runtimePrefix; // OpenClaw's own node runtime first on the search path

    // `origin` + the archive path of the account service.
    static QString pluginArchiveURL(const QString& accountOrigin);

    // `weixinInstallCommand` when it is not empty; otherwise the download of the plugin archive
    // into a private temporary directory (removed afterwards, whatever happened) and its
    // unpacking into OpenClaw's extensions folder.
    static QString install(const QString& weixinInstallCommand, const QString& accountOrigin);
    static QString stopOldGateway();
    static QString login();
    // Stops every gateway and starts a new one in the background, its output replacing the log.
    static QString startGateway();
    static QString checkGatewayStatus();
};

} // namespace kavoro
