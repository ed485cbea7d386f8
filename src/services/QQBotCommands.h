#pragma once

#include "models/ConnectionStep.h"
#include "models/QQBotCredentials.h"

#include <QList>
#include <QString>

namespace kavoro {

// The four shell steps that connect OpenClaw to a QQ bot.
class QQBotCommands {
public:
    // Used when the catalog gives no install command.
    static QString builtInPluginInstall();

    // Install the plugin (`installCommand` when it holds at least one character), add the
    // channel with the bot's token as one single-quoted word, stop an old gateway, start the
    // gateway in the background.
    static QList<ConnectionStep> steps(const QString& installCommand, const QQBotCredentials& credentials);
};

} // namespace kavoro
