#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace kavoro {

class ShellService;

// The few facts Kavoro draws from OpenClaw's files under "~/.openclaw", and the one file it
// writes there (the tool-call approval file). The home directory is asked for at every call.
// Reads answer false for a missing, unreadable or malformed file and report nothing.
//
// Tool-call approvals: current OpenClaw releases keep them in their own database, reached
// through "openclaw approvals get/set", and refuse to run at all while the old approval file
// exists. Where the program has that command, Kavoro reads and writes the approvals through
// it; only where it has none (or is missing) does it use the file.
class OpenClawService {
public:
    using HomeDirectory = std::function<QString()>;

    // `homeDirectory` defaults to the user's home as the system reports it, `shell` to the
    // shared runner; `shell` must outlive this object.
    explicit OpenClawService(HomeDirectory homeDirectory = {}, ShellService* shell = nullptr);

    static OpenClawService& shared();

    // The program's configuration (".openclaw/openclaw.json") holds the QQ bot channel: an
    // object at "channels" / "qqbot" that is not switched off ("enabled" false) and has an
    // "appId" or accounts; or, as older releases keep it, something exists at ".openclaw/qqbot"
    // (a file or a directory; links are followed).
    bool isQQBotConnected() const;
    // The stored approvals have "defaults" with "security" "full" and "ask" "off": as the
    // program reports them, or in ".openclaw/exec-approvals.json" where it has no approvals
    // command. False when the program cannot report them (an old approval file it refuses).
    QCoro::Task<bool> isApprovalsDisabled();
    // Stores approvalFileContent() as the approvals: through the program, setting aside an old
    // approval file it would refuse (put back when the program fails); or, where the program
    // has no approvals command, in the file (".openclaw" created if needed, replaced
    // atomically). Throws FileError with the system's description, or with the line of the
    // program's output that says what failed.
    QCoro::Task<void> disableApprovals();
    // The file forms of the two above.
    bool isApprovalsFileDisabled() const;
    void writeApprovalsFile() const;
    // ".openclaw/openclaw-weixin/accounts.json" lists at least one account id.
    bool isWeChatConnected() const;

    // The approval file as written: eight lines, no final line feed.
    static const QByteArray& approvalFileContent();
    // "defaults" of `approvals` has "security" "full" and "ask" "off".
    static bool approvalsAreOff(const QJsonObject& approvals);

private:
    QString path(const QString& relative) const;
    QCoro::Task<bool> programHasApprovals();

    HomeDirectory m_homeDirectory;
    ShellService* m_shell;
};

} // namespace kavoro
