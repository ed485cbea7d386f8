#include "viewmodels/QQBotConnectViewModel.h"

#include "services/QQBotCommands.h"
#include "services/ShellLaunchError.h"
#include "services/ShellService.h"
#include "utilities/TerminalText.h"

#include <QStringList>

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
    if (m_connectSuccess || m_connectFailed) {
        m_connectSuccess = m_connectFailed = false;
        emit connectSuccessChanged();
    }

    const QList<ConnectionStep> steps = QQBotCommands::steps(m_qqbotInstallCommand, m_detected);
    // A named handler: a lambda made inside the awaited expression does not live long enough.
    const ShellService::OutputHandler appendChunk = [weak = std::weak_ptr(self)](const QString& chunk) {
        if (const auto model = weak.lock())
            model->append(model->m_terminal.feed(chunk));
    };
    QStringList failedSteps;
    for (const ConnectionStep& step : steps) {
        append(QStringLiteral("\n▶ ") + step.desc + QStringLiteral("...\n"));
        bool done = false;
        try {
            // The runner hands over every chunk on this thread, in order, before it returns.
            const qint32 status = co_await m_shell->runWithStreaming(step.cmd, appendChunk, step.environment);
            done = status == 0;
            append(done ? QStringLiteral("✅ 完成\n")
                        : QStringLiteral("⚠️ 退出码: ") + QString::number(status) + QLatin1Char('\n'));
        } catch (const ShellLaunchError& error) {
            append(QStringLiteral("❌ ") + error.displayText() + QLatin1Char('\n'));
        }
        if (!done && step.makesTheConnection)
            failedSteps.append(step.desc);
    }
    if (failedSteps.isEmpty())
        append(QStringLiteral("\n✅ QQ 机器人接入完成！"));
    else
        append(QStringLiteral("\n❌ QQ 机器人接入失败，未完成的步骤：") +
               failedSteps.join(QStringLiteral("、")));
    m_connectSuccess = failedSteps.isEmpty();
    m_connectFailed = !m_connectSuccess;
    emit connectSuccessChanged();
}

} // namespace kavoro
