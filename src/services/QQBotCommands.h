#pragma once

#include "models/ConnectionStep.h"
#include "models/QQBotCredentials.h"

#include <QList>
#include <QString>

namespace kavoro {

// The four shell steps that connect OpenClaw to a QQ bot.
class QQBotCommands {
public:
    // The variable that hands the bot's token to the channel step.
    static const QString tokenVariable;

    // Used when the catalog gives no install command.
    static QString builtInPluginInstall();

    // Install the plugin (`installCommand` when it holds at least one character), add the
    // channel with the bot's token (through the step's environment), stop old gateways of
    // both forms, start the gateway in the background. Each step's status tells whether it
    // did what its title says.
    static QList<ConnectionStep> steps(const QString& installCommand, const QQBotCredentials& credentials);
};

} // namespace kavoro
