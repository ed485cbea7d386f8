#include "viewmodels/QQBotConnectViewModel.h"

#include "services/QQBotCommands.h"
#include "services/ShellLaunchError.h"
#include "services/ShellService.h"
#include "utilities/TerminalText.h"

namespace kavoro {

QQBotConnectViewModel::QQBotConnectViewModel(QString qqbotInstallCommand, ShellService* shell)
    : m_qqbotInstallCommand(std::move(qqbotInstallCommand)),
      m_shell(shell ? shell : &ShellService::shared()) {}

void QQBotConnectViewModel::setShowConnectAlert(bool shown) {
    if (m_showConnectAlert == shown)
        return;
    m_showConnectAlert = shown;
    emit showConnectAlertChanged();
}

void QQBotConnectViewModel::credentialsDetected(const QString& appId, const QString& appSecret) {
    m_detected = {appId, appSecret};
    emit detectedChanged();
    setShowConnectAlert(true);
}

void QQBotConnectViewModel::append(const QString& text) {
    TerminalText::append(m_connectLog, text);
    emit connectLogChanged();
}

QCoro::Task<void> QQBotConnectViewModel::connectQQBot() {
    const auto self = shared_from_this();
    if (!m_showLog) {
        m_showLog = true;
        emit showLogChanged();
    }
    m_connectLog.clear();
    m_terminal = TerminalText();
    emit connectLogChanged();

    const QList<ConnectionStep> steps = QQBotCommands::steps(m_qqbotInstallCommand, m_detected);
    // A named handler: a lambda made inside the awaited expression does not live long enough.
    const ShellService::OutputHandler appendChunk = [weak = std::weak_ptr(self)](const QString& chunk) {
        if (const auto model = weak.lock())
            model->append(model->m_terminal.feed(chunk));
    };
    for (const ConnectionStep& step : steps) {
        append(QStringLiteral("\n▶ ") + step.desc + QStringLiteral("...\n"));
        try {
            // The runner hands over every chunk on this thread, in order, before it returns.
            const qint32 status = co_await m_shell->runWithStreaming(step.cmd, appendChunk, step.environment);
            append(status == 0
                       ? QStringLiteral("✅ 完成\n")
                       : QStringLiteral("⚠️ 退出码: ") + QString::number(status) + QLatin1Char('\n'));
        } catch (const ShellLaunchError& error) {
            append(QStringLiteral("❌ ") + error.displayText() + QLatin1Char('\n'));
        }
    }
    append(QStringLiteral("\n✅ QQ 机器人接入完成！"));
    m_connectSuccess = true;
    emit connectSuccessChanged();
}

} // namespace kavoro
