#pragma once

#include "utilities/TerminalText.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace kavoro {

class ShellService;

// The state and flow of one presentation of the WeChat sheet: install the plugin, stop an old
// gateway, the QR login (whose output decides success), restart the gateway and show its log.
//
// Main thread only. Create it with std::make_shared: a running flow keeps it alive to its
// end, also after the sheet has closed.
class WeChatConnectViewModel : public QObject, public std::enable_shared_from_this<WeChatConnectViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY stateChanged)
    Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY stateChanged)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY stateChanged)

public:
    // `accountOrigin` forms the plugin archive URL; empty: the build's setting. `shell` must
    // outlive every flow this object runs.
    explicit WeChatConnectViewModel(QString weixinInstallCommand, ShellService* shell = nullptr,
                                    QString accountOrigin = {});

    QString weixinInstallCommand() const { return m_weixinInstallCommand; }
    QString output() const { return TerminalText::shown(m_output); }
    bool isRunning() const { return m_isRunning; }
    bool isSuccess() const { return m_isSuccess; }
    bool isFailed() const { return m_isFailed; }

    // One whole run from the reset; never throws.
    QCoro::Task<void> runInstall();

signals:
    void outputChanged();
    void stateChanged();

private:
    void append(const QString& text);
    void setFlags(bool running, bool success, bool failed);
    void markSuccess();

    const QString m_weixinInstallCommand;
    ShellService* const m_shell;
    const QString m_accountOrigin;
    QString m_output;
    TerminalText m_terminal;
    // The end of the login's output so far, for a success phrase split across chunks.
    QString m_loginContext;
    bool m_isRunning = false;
    bool m_isSuccess = false;
    bool m_isFailed = false;
};

} // namespace kavoro
