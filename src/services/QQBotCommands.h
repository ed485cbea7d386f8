#pragma once

#include "models/ConnectionStep.h"
#include "models/QQBotCredentials.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavoro {

// The four shell steps that connect OpenClaw to a QQ bot.
class QQBotCommands {
public:
    // The variable that hands the channel's settings, AppSecret included, to the channel step.
    static const QString channelVariable;

    // Used when the catalog gives no install command.
    static QString builtInPluginInstall();

    // The channel as OpenClaw keeps it under "channels" in its configuration: enabled, direct
    // messages open and no approvers (the program's own form for a new QQ bot channel), with
    // the bot's AppID and AppSecret. One JSON object.
    static QByteArray channelPatch(const QQBotCredentials& credentials);

    // Install the plugin (`installCommand` when it holds at least one character), add the
    // channel to OpenClaw's configuration, stop old gateways of both forms, start the gateway in
    // the background. The channel's settings reach the program on its standard input, from the
    // step's environment, so the AppSecret is in no process's command line. Each step's status
    // tells whether it did what its title says: the configuration is written only when the
    // program knows the channel, that is once its plugin is installed.
    static QList<ConnectionStep> steps(const QString& installCommand, const QQBotCredentials& credentials);
};

} // namespace kavoro
