#pragma once

#include <QString>

namespace kavoro {

// The OpenClaw command lines Kavoro runs through the login shell.
//
// Every command runs the program the same way: OpenClaw's own Node runtime
// ("~/.openclaw/node/bin") goes first on the search path, because the program refuses an older
// Node that may come first there; the program is "~/.openclaw/bin/openclaw" when that file is
// there and `openclaw` on the search path otherwise (an npm install puts it there).
//
// A running gateway is known by its process: the command line "openclaw-gateway" (Node sets it;
// the kernel's name is cut to "openclaw-gatewa") or, from older releases and other launchers,
// "openclaw gateway". The launcher started as "openclaw gateway" may itself become the gateway
// or start it as its child. Every stop pattern is bracketed so it cannot match the stopping
// shell itself, whose command line holds the pattern's text. The gateway listens on
// OPENCLAW_GATEWAY_PORT when that is set (the program reads it first), else on 18789.
struct OpenClawCommands {
    // The runtime directory first on the search path, then the shell variable `oc` set to the
    // program to run.
    static QString resolveProgram();
    // resolveProgram(), then the program with `arguments` (shell text).
    static QString program(const QString& arguments);

    // The gateway in the foreground; runs until stopped.
    static QString gateway();
    // Prints the program's path with status 0 when there is one; status 1 otherwise.
    static QString detect();
    // The program's version line.
    static QString version();
    // The shell text of the gateway port.
    static QString port();

    // Stops running gateways before a new one starts after an install or upgrade.
    static QString stopGateways();

    // Stops gateways of both forms and waits up to 10 s for them to end.
    static QString stopGatewaysAndWait();
    // The same, then prints "旧网关已停止"
    // only once none is left; otherwise says so on standard error and exits with status 1.
    static QString stopGatewaysAndConfirm();

    // Starts the gateway in the background and waits (at most 90 s) until it, or a process it
    // started, listens on the gateway port: then prints "网关已在后台启动", and its output
    // replaces `log` (a path the shell expands, such as "~/.openclaw/gateway.log"). One that
    // ends before (another one still owns the state, a bad configuration) is reported with the
    // end of its own output and exit status 1, and `log` keeps what a running gateway writes
    // there. One that still runs without listening is reported with exit status 1 as well; its
    // output then goes to `log`. Expects `oc` to be set.
    static QString startGatewayAndConfirm(const QString& log);

    // Ends every listener on the gateway port (clients of the port keep running), waits until
    // they have gone (a gateway takes a few seconds to shut down and holds its state until
    // then), and starts the gateway in the background with its output appended to
    // "~/.openclaw/logs/gateway.log", creating that directory first. The shell ends at once.
    static QString restartGatewayInBackground();

    // Exit status 0 when the program has the "approvals" command.
    static QString approvalsHelp();
    // The stored approvals as JSON on standard output.
    static QString approvalsGet();
    // Replaces the stored approvals with `json` (handed over on standard input).
    static QString approvalsSet(const QByteArray& json);

    // The line of a failed command's output that says what failed: the program's "Reason:"
    // (without its prefix), else the first line that mentions an error, else the first line;
    // its notices about retrying with another Node are passed over. Standard error first,
    // then standard output; empty when both are.
    static QString failureLine(const QString& error, const QString& output);
};

} // namespace kavoro
