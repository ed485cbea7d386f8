#pragma once

#include "models/QQBotCredentials.h"
#include "utilities/TerminalText.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace kavoro {

class ShellService;

// The state and flow of one presentation of the QQ bot sheet: the credentials the bot page
// reported, the confirmation, and the four connection steps with their log.
//
// Main thread only. Create it with std::make_shared: a running flow keeps it alive to its
// end, also after the sheet has closed.
class QQBotConnectViewModel : public QObject, public std::enable_shared_from_this<QQBotConnectViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString connectLog READ connectLog NOTIFY connectLogChanged)
    Q_PROPERTY(bool showLog READ showLog NOTIFY showLogChanged)
    Q_PROPERTY(bool connectSuccess READ connectSuccess NOTIFY connectSuccessChanged)
    Q_PROPERTY(bool connectFailed READ connectFailed NOTIFY connectSuccessChanged)
    Q_PROPERTY(
        bool showConnectAlert READ showConnectAlert WRITE setShowConnectAlert NOTIFY showConnectAlertChanged)

public:
    // `shell` must outlive every flow this object runs.
    explicit QQBotConnectViewModel(QString qqbotInstallCommand, ShellService* shell = nullptr);

    QString qqbotInstallCommand() const { return m_qqbotInstallCommand; }
    QString detectedAppId() const { return m_detected.appId; }
    QString detectedAppSecret() const { return m_detected.appSecret; }
    QString connectLog() const { return TerminalText::shown(m_connectLog); }
    bool showLog() const { return m_showLog; }
    // Both false while the flow runs; at its end exactly one is true.
    bool connectSuccess() const { return m_connectSuccess; }
    bool connectFailed() const { return m_connectFailed; }
    bool showConnectAlert() const { return m_showConnectAlert; }
    void setShowConnectAlert(bool shown);

    // The confirmation text for the values detected last.
    QString confirmationMessage() const { return m_detected.confirmationMessage(); }

    // A report of the bot page: replaces the detected values and raises the confirmation.
    void credentialsDetected(const QString& appId, const QString& appSecret);

    // Runs the four steps one after the other, whatever each gives. It ends in the success
    // state only when every step the connection depends on (plugin, channel, gateway start)
    // ended with status 0, and otherwise in the failed state with a line naming the steps that
    // did not. The log shows each step's title and output (terminal control sequences removed,
    // redrawn lines in their last state), never a command or a credential.
    QCoro::Task<void> connectQQBot();

signals:
    void detectedChanged();
    void connectLogChanged();
    void showLogChanged();
    void connectSuccessChanged();
    void showConnectAlertChanged();

private:
    void append(const QString& text);

    const QString m_qqbotInstallCommand;
    ShellService* const m_shell;
    QQBotCredentials m_detected;
    QString m_connectLog;
    TerminalText m_terminal;
    bool m_showLog = false;
    bool m_connectSuccess = false;
    bool m_connectFailed = false;
    bool m_showConnectAlert = false;
};

} // namespace kavoro
