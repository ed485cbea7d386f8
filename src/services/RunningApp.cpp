/*
 * Snapshots bundle path, executable path and process id; the executable path needs an existing
 * QCoreApplication.
 */
#include "services/RunningApp.h"

#include "platform/Bundle.h"

#include <QCoreApplication>

namespace kavoro {

RunningApp RunningApp::current() {
    return {Bundle::main().bundlePath(), QCoreApplication::applicationFilePath(),
            QCoreApplication::applicationPid()};
}

} // namespace kavoro
