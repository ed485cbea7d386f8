#pragma once

#include <QString>

namespace kavoro {

// The OpenClaw command lines Kavoro runs through the login shell.
//
// The program is "~/.openclaw/bin/openclaw" when that file is there and `openclaw` on the
// search path otherwise (an npm install puts it there). A running gateway is known by its
// process: the command line "openclaw-gateway" (Node sets it; the kernel's name is cut to
// "openclaw-gatewa") or, from older releases and other launchers, "openclaw gateway".
// Every stop pattern is bracketed so it cannot match the stopping shell itself, whose command
// line holds the pattern's text.
struct OpenClawCommands {
    // Sets the shell variable `oc` to the program to run.
    static QString resolveProgram();

    // The gateway in the foreground; runs until stopped.
    static QString gateway();

    // Stops running gateways before a new one starts after an install or upgrade.
    static QString stopGateways();

    // Stops gateways of both forms and waits up to 10 s for them to end.
    static QString stopGatewaysAndWait();
    // The same, then prints "旧网关已停止"
    // only once none is left; otherwise says so on standard error and exits with status 1.
    static QString stopGatewaysAndConfirm();

    // Starts the gateway in the background with its output replacing `log` (a path the shell
    // expands, such as "~/.openclaw/gateway.log"), then watches it: a gateway that ends
    // within 8 s (another one still owns the state, a bad configuration) is reported with the
    // end of its log and exit status 1; one that itself listens on 18789 by then, or still
    // runs, prints "网关已在后台启动". Expects `oc` to be set.
    static QString startGatewayAndConfirm(const QString& log);

    // Ends the listener on the gateway port (clients of the port keep running), waits until
    // it has gone (a gateway takes a few seconds to shut down and holds its state until then),
    // and starts the gateway in the background with its output appended to
    // "~/.openclaw/logs/gateway.log", creating that directory first. The shell ends at once.
    static QString restartGatewayInBackground();

    // Exit status 0 when the program has the "approvals" command.
    static QString approvalsHelp();
    // The stored approvals as JSON on standard output.
    static QString approvalsGet();
    // Replaces the stored approvals with `json` (handed over on standard input).
    static QString approvalsSet(const QByteArray& json);
};

} // namespace kavoro
