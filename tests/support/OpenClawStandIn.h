#pragma once

#include "services/ShellService.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace kavoro::test {

// The OpenClaw stand-in program (tools/standins/openclaw.sh, the one the dev service's demo
// installs too) in a temporary home, laid out as the vendor's installer leaves it:
// "~/.openclaw/bin/openclaw" (not on the search path) with its own Node under
// "~/.openclaw/node/bin", and an older Node first on the login shell's search path, which the
// program refuses. Its gateway listens on a free port of its own, handed to every login shell
// as OPENCLAW_GATEWAY_PORT. It records every call's arguments (each in brackets). What it
// does is described in the script.
//
// `pkill` and `pgrep` on the same path are the real pattern matching limited to processes
// whose HOME is this home, so the stop commands never reach this machine's other processes.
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
    // Makes "plugins install" fail, so the QQ bot channel stays unknown to the program.
    void setPluginInstallFails(bool fails) const;
    // Puts the WeChat plugin where the program finds it (without it the login asks to install).
    void installWeChatPlugin() const;
    // How long a new gateway takes from start to listening; 1 s unless set.
    void setListenDelay(double seconds) const;
    // The port the gateway listens on.
    quint16 port() const { return m_port; }
    // "channels" / "qqbot" of the program's configuration; empty when there is none.
    QJsonObject qqBotChannel() const;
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
    // The process exists and has not ended (an unreaped one has).
    static bool isRunning(qint64 pid);
    // Pids of processes whose HOME is this home and whose command line contains `text`.
    QList<qint64> processesWith(const QString& text) const;

private:
    void setting(const QString& name, const QByteArray& value) const;

    const TemporaryHome& m_home;
    quint16 m_port = 0;
};

} // namespace kavoro::test
