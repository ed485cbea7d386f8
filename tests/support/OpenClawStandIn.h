#pragma once

#include "services/ShellService.h"
#include "support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kavoro::test {

// A stand-in for the OpenClaw program in a temporary home: "~/.openclaw/bin/openclaw", put on
// the login shell's search path by the home's ".zprofile". It records every call's arguments
// (each in brackets), prints a text QR code, plugin chatter and a success phrase for the
// WeChat login, and adds the QQ bot channel's marker. It behaves as the real program does
// where Kavoro relies on it: "gateway" runs as a process named "openclaw-gateway" that takes
// a second to shut down, and refuses (status 78) while another one runs; "gateway stop"
// refuses without "--force" and never stops such a gateway; the approvals live in its own
// store ("approvals get --json", "approvals set --stdin"), and every approvals command
// refuses while the old "~/.openclaw/exec-approvals.json" exists; "channels add" draws a
// spinner and exits 0 also when the plugin it needs could not be installed.
//
// `pkill` on the same path is the real pattern matching (pgrep) limited to processes whose
// HOME is this home, so the stop commands never reach this machine's other processes.
class OpenClawStandIn {
public:
    enum class LoginMode {
        phrase,                // success phrase in colour codes, exit 0
        phraseThenFailure,     // "Login Success", then exit 1
        exitZeroWithoutPhrase, // exit 0, no phrase
        splitPhrase,           // "login suc" and "cess" in two chunks, exit 0
        failure,               // no phrase, exit 130
        waitForRelease,        // waits for release(), then "扫码成功" and exit 0
        pendingThenFailure,    // "Waiting to be confirmed", "Not " and "confirmed" in two chunks, exit 130
    };

    explicit OpenClawStandIn(const TemporaryHome& home, bool installProgram = true);
    ~OpenClawStandIn();

    void setLoginMode(LoginMode mode) const;
    void release() const;
    // Moves the program off the fixed path to a directory on the search path only, where an
    // npm install puts it.
    void installOnSearchPathOnly() const;
    // Makes "plugins install" fail, and "channels add" then add nothing (still with status 0).
    void setPluginInstallFails(bool fails) const;
    // An older release without the "approvals" command.
    void setHasApprovalsCommand(bool has) const;
    // What "approvals set" stored; empty when nothing.
    QByteArray storedApprovals() const;

    // One line per call: each argument in brackets.
    QStringList calls() const;
    // The arguments of every pkill call, one line each.
    QStringList pkillCalls() const;
    // How many gateways have started.
    int gatewayStarts() const;

    // A shell runner whose children have this home.
    std::unique_ptr<ShellService> makeShell() const;
    // Kills every process whose HOME is this home; returns how many were running.
    int stopProcesses() const;
    // Pids of processes whose HOME is this home and whose command line contains `text`.
    QList<qint64> processesWith(const QString& text) const;

private:
    const TemporaryHome& m_home;
};

} // namespace kavoro::test
