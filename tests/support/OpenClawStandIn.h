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
// WeChat login, runs as a gateway for "gateway", and adds the QQ bot channel's marker.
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
    };

    explicit OpenClawStandIn(const TemporaryHome& home, bool installProgram = true);
    ~OpenClawStandIn();

    void setLoginMode(LoginMode mode) const;
    void release() const;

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
