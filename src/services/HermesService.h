#pragma once

#include <QString>

#include <optional>

namespace kavoro {

// The facts Kavoro draws from Hermes Agent's configuration ".hermes/config.yaml", and its one
// edit of it. The text is never parsed as YAML: every test is a case-sensitive substring test
// on the whole text, and a file that is missing, unreadable or not UTF-8 answers false.
class HermesService {
public:
    // `homeDir` is fixed for the life of the service.
    explicit HermesService(QString homeDir);

    // Made with the user's home directory of that moment.
    static HermesService& shared();

    QString homeDir() const { return m_homeDir; }
    QString configPath() const;

    // The configuration mentions "weixin" or "wecom".
    bool isWeChatConnected() const;
    // The configuration holds `mode: "off"` or `mode: 'off'`.
    bool isApprovalsDisabled() const;
    // The same test on a text.
    static bool approvalsAreOffIn(const QString& text);

    // The configuration text with tool-call approvals switched off: with "approvals:" present,
    // every `mode: manual` and `mode: smart`, bare or in single or double quotes, becomes
    // `mode: "off"`; without it, an approvals block with mode "off" is appended on lines of
    // its own.
    static QString textWithApprovalsOff(const QString& text);
    // Rewrites the configuration as textWithApprovalsOff() gives it (atomically, only when that
    // changes it); true when it now switches confirmations off. A configuration that cannot be
    // read or written stays as it was.
    bool disableApprovals() const;

    // Reads the whole configuration as UTF-8.
    static std::optional<QString> readText(const QString& path);

private:
    QString m_homeDir;
};

} // namespace kavoro
