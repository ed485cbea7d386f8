#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace kavoro {

// One shell step of a chat channel connection: the title shown in its log, its command and
// what its child gets in its environment besides the inherited one (secrets go here, never
// into the command text, which every local user can read in the process list).
struct ConnectionStep {
    QString desc;
    QString cmd;
    QProcessEnvironment environment = {};
    // Whether the connection depends on this step: a flow ends in success only when every
    // such step did what its title says. A preparation (stopping an old gateway) is not one.
    bool makesTheConnection = true;
};

} // namespace kavoro
