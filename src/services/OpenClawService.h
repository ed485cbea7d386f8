#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kavoro {

// The few facts Kavoro draws from OpenClaw's files under "~/.openclaw", and the one file it
// writes there (the tool-call approval file). The home directory is asked for at every call.
// Reads answer false for a missing, unreadable or malformed file and report nothing.
class OpenClawService {
public:
    using HomeDirectory = std::function<QString()>;

    // `homeDirectory` defaults to the user's home as the system reports it.
    explicit OpenClawService(HomeDirectory homeDirectory = {});

    static OpenClawService& shared();

    // Something exists at ".openclaw/qqbot" (a file or a directory; links are followed).
    bool isQQBotConnected() const;
    // ".openclaw/exec-approvals.json" has "defaults" with "security" "full" and "ask" "off".
    bool isApprovalsDisabled() const;
    // Creates ".openclaw" if needed and replaces the approval file atomically with
    // approvalFileContent(). Throws FileError with the system's description.
    void disableApprovals() const;
    // ".openclaw/openclaw-weixin/accounts.json" lists at least one account id.
    bool isWeChatConnected() const;

    // The approval file as written: eight lines, no final line feed.
    static const QByteArray& approvalFileContent();

private:
    QString path(const QString& relative) const;

    HomeDirectory m_homeDirectory;
};

} // namespace kavoro
