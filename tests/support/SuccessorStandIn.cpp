/*
 * Writes a shell script as the bundle's executable; its exec replaces the shell with the probe,
 * which therefore keeps the script's process id.
 */
#include "support/SuccessorStandIn.h"

#include "support/TestSupport.h"

namespace kavoro::test {

RunningApp successorStandIn(const TemporaryHome& dir, const QString& socket, const QString& mode,
                            const QString& output) {
    // Both paths stand in single quotes, so neither may contain one.
    dir.write(QStringLiteral("Kavoro.app/Contents/MacOS/Kavoro"),
              "#!/bin/sh\nexec '" KAVORO_INSTANCE_PROBE_PATH "' '" + socket.toUtf8() + "' " + mode.toUtf8() +
                  " '" + output.toUtf8() + "'\n",
              true);
    return {dir.filePath(QStringLiteral("Kavoro.app")),
            dir.filePath(QStringLiteral("Kavoro.app/Contents/MacOS/Kavoro")), 1234};
}

} // namespace kavoro::test
