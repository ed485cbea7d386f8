/*
 * Keeps what the QQ bot sheet shows and runs the flow that connects the bot. A report from the bot
 * page stores the credentials and raises the confirmation. connectQQBot() turns the stored
 * credentials and the install command into steps, awaits them and streams their output into the
 * log.
 */
#include "viewmodels/QQBotConnectViewModel.h"

#include "services/QQBotCommands.h"
#include "services/ShellService.h"
#include "services/StepRunner.h"
#include "utilities/TerminalText.h"

#include <QStringList>

namespace kavoro {

namespace {

const StepRunner::Lines stepLines{
    QStringLiteral("\n▶ %1...\n"),
    QStringLiteral("✅ 完成\n"),
    QStringLiteral("⚠️ 退出码: %1\n"),
    QStringLiteral("❌ %1\n"),
};

} // namespace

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
    // Stored before the alert is raised, so the confirmation text is built from the new values.
    m_detected = {appId, appSecret};
    emit detectedChanged();
    setShowConnectAlert(true);
}

void QQBotConnectViewModel::append(const QString& text) {
    TerminalText::append(m_connectLog, text);
    emit connectLogChanged();
}

QCoro::Task<void> QQBotConnectViewModel::connectQQBot() {
    // Held in the coroutine's frame, this keeps the object alive across the await below; it
    // requires that a shared_ptr already owns the object.
    const auto self = shared_from_this();
    if (!m_showLog) {
        m_showLog = true;
        emit showLogChanged();
    }
    m_connectLog.clear();
    // A fresh terminal, so that nothing carried over from the last run's output affects this one.
    m_terminal = TerminalText();
    emit connectLogChanged();
    if (m_connectSuccess || m_connectFailed) {
        m_connectSuccess = m_connectFailed = false;
        emit connectSuccessChanged();
    }

    const QList<ConnectionStep> steps = QQBotCommands::steps(m_qqbotInstallCommand, m_detected);
    // The callbacks hold a weak pointer: they do not extend the object's life, and output that
    // comes after its end is dropped.
    const std::weak_ptr<QQBotConnectViewModel> weak = self;
    const StepRunner::Log log{
        [weak](const QString& chunk) {
            if (const auto model = weak.lock())
                model->append(model->m_terminal.feed(chunk));
        },
        [weak](const QString& line) {
            if (const auto model = weak.lock())
                model->append(line);
        },
    };
    const QList<StepRunner::Outcome> outcomes =
        co_await StepRunner::runSteps(*m_shell, steps, stepLines, log);
    QStringList failedSteps;
    // Outcomes are matched to steps by index. A failed step that the connection does not depend on
    // is passed over, so the flow can still end in success.
    for (qsizetype i = 0; i < steps.size(); ++i)
        if (!outcomes.at(i).succeeded() && steps.at(i).makesTheConnection)
            failedSteps.append(steps.at(i).desc);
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
