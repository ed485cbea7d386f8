#pragma once

#include <QString>

namespace kavoro {

// What the relaunch needs of the app being replaced: where its bundle and its executable lie
// and which process the relaunch script waits for.
struct RunningApp {
    QString bundlePath;
    QString executablePath;
    qint64 processId = 0;

    // This process: the main bundle, its executable and its process id.
    static RunningApp current();
};

} // namespace kavoro
