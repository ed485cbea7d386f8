#pragma once

#include <QString>

namespace kavoro {

// One shell step of a chat channel connection: the title shown in its log and its command.
struct ConnectionStep {
    QString desc;
    QString cmd;
};

} // namespace kavoro
