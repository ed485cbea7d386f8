#pragma once

#include <QString>

namespace kavoro {

// The OpenClaw command lines Kavoro runs through the login shell.
struct OpenClawCommands {
    // The gateway in the foreground; runs until stopped.
    static QString gateway() { return QStringLiteral("~/.openclaw/bin/openclaw gateway"); }

    // Stops running gateways before a new one starts after an install or upgrade. The pattern
    // is bracketed so it cannot match this command's own shell, whose command line holds it.
    static QString stopGateways() {
        return QStringLiteral(
            "pkill -f '[o]penclaw-gateway' 2>/dev/null; pkill -x openclaw 2>/dev/null; sleep 1");
    }

    // Ends the listener on the gateway port (clients of the port keep running), waits a second
    // and starts the gateway in the background with its output appended to its log. The shell
    // itself ends at once.
    static QString restartGatewayInBackground() {
        return QStringLiteral(
            "kill $(lsof -nP -t -iTCP:18789 -sTCP:LISTEN 2>/dev/null) 2>/dev/null; sleep 1; "
            "nohup ~/.openclaw/bin/openclaw gateway >> ~/.openclaw/logs/gateway.log 2>&1 &");
    }
};

} // namespace kavoro
