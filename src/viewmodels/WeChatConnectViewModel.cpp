/*
 * Runs the WeChat connection as a chain of shell steps and turns their output into the text and
 * flags the sheet shows. runInstall() awaits the steps one after another; command output passes
 * through m_terminal and a filter before append() adds it to m_output. The login can set success
 * in the middle of its output, and both the gateway steps and the final flags depend on that.
 */
#include "viewmodels/WeChatConnectViewModel.h"

#include "models/ConnectionStep.h"
#include "services/ShellService.h"
#include "services/StepRunner.h"
#include "services/WeChatCommands.h"
#include "utilities/BuildSettings.h"
#include "utilities/TerminalText.h"
#include "utilities/WeChatOutputFilter.h"

namespace kavoro {

namespace {

// Title, done, exit status, not launched, in this order. It must stay above the sets below, which
// copy its members while they are initialised.
const StepRunner::Lines stepLines{
    QStringLiteral("\n▶ %1\n"),
    QStringLiteral("✅ 完成\n"),
    QStringLiteral("⚠️ 退出码: %1\n"),
    QStringLiteral("❌ %1\n"),
};
// The login takes a while before its QR code shows; its own output decides success.
const StepRunner::Lines loginLines{
    QStringLiteral("\n▶ %1\n  正在加载运行时，请稍候（首次约需30秒）...\n"),
    QStringLiteral("✅ 登录完成\n"),
    stepLines.exitStatus,
    stepLines.notLaunched,
};
const StepRunner::Lines gatewayStartLines{stepLines.title, stepLines.done, stepLines.exitStatus,
                                          QStringLiteral("⚠️ 网关启动失败: %1\n")};
// The status check only shows what the gateway reports.
const StepRunner::Lines gatewayStatusLines{stepLines.title, {}, {}, QStringLiteral("⚠️ %1\n")};

} // namespace

WeChatConnectViewModel::WeChatConnectViewModel(QString weixinInstallCommand, ShellService* shell,
                                               QString accountOrigin)
    : m_weixinInstallCommand(std::move(weixinInstallCommand)),
      m_shell(shell ? shell : &ShellService::shared()),
      m_accountOrigin(accountOrigin.isEmpty() ? BuildSettings::current().accountOrigin
                                              : std::move(accountOrigin)) {}

void WeChatConnectViewModel::append(const QString& text) {
    TerminalText::append(m_output, text);
    emit outputChanged();
}

// Sets all three flags before the one signal, so listeners see no half-changed mix; an unchanged
// set stays silent.
void WeChatConnectViewModel::setFlags(bool running, bool success, bool failed) {
    if (m_isRunning == running && m_isSuccess == success && m_isFailed == failed)
        return;
    m_isRunning = running;
    m_isSuccess = success;
    m_isFailed = failed;
    emit stateChanged();
}

// Turns running off at once, although the login command may not have ended and the gateway steps
// are still to come.
void WeChatConnectViewModel::markSuccess() {
    setFlags(false, true, m_isFailed);
}

QCoro::Task<void> WeChatConnectViewModel::runInstall() {
    // Held in the coroutine's frame, so the members stay valid after each co_await; the callbacks
    // get only the weak pointer.
    const auto self = shared_from_this();
    const std::weak_ptr<WeChatConnectViewModel> weak = self;
    setFlags(false, false, false);
    m_output.clear();
    m_terminal = TerminalText();
    emit outputChanged();

    // The runner hands over every chunk on this thread, in order, before it returns.
    const auto plain = [weak](const QString& chunk) {
        if (const auto model = weak.lock())
            model->append(WeChatOutputFilter::plainChunk(model->m_terminal.feed(chunk)));
    };
    const auto login = [weak](const QString& chunk) {
        const auto model = weak.lock();
        if (!model)
            return;
        const auto handled =
            WeChatOutputFilter::loginChunk(model->m_terminal.feed(chunk), model->m_loginContext);
        // Extended even by a chunk that is not kept, as that may hold the first half of the
        // phrase.
        model->m_loginContext = WeChatOutputFilter::loginContext(model->m_loginContext, handled.text);
        if (!handled.kept)
            return;
        model->append(handled.text);
        if (handled.successful)
            model->markSuccess();
    };

    const auto line = [weak](const QString& text) {
        if (const auto model = weak.lock())
            model->append(text);
    };
    const StepRunner::Log plainLog{plain, line};
    const QList<ConnectionStep> preparation{
        {QStringLiteral("安装微信插件"), WeChatCommands::install(m_weixinInstallCommand, m_accountOrigin)},
        {QStringLiteral("停止旧网关"), WeChatCommands::stopOldGateway()},
    };
    // The result is not looked at: the login follows whatever came of these steps.
    co_await StepRunner::runSteps(*m_shell, preparation, stepLines, plainLog);

    m_loginContext.clear();
    setFlags(true, m_isSuccess, m_isFailed);
    const ConnectionStep loginStep{QStringLiteral("微信扫码登录"), WeChatCommands::login()};
    const StepRunner::Log loginLog{login, line};
    const StepRunner::Outcome loggedIn =
        co_await StepRunner::runStep(*m_shell, loginStep, loginLines, loginLog);
    // A clean exit also counts as success when no phrase was recognised. Once the phrase was seen,
    // the exit status no longer matters.
    if (loggedIn.succeeded() && !m_isSuccess)
        markSuccess();

    if (m_isSuccess) {
        const ConnectionStep start{QStringLiteral("启动网关"), WeChatCommands::startGateway()};
        // A gateway that does not start shows in the log only; the run still ends as a success.
        co_await StepRunner::runStep(*m_shell, start, gatewayStartLines, plainLog);
        const ConnectionStep status{QStringLiteral("检查网关状态"), WeChatCommands::checkGatewayStatus()};
        co_await StepRunner::runStep(*m_shell, status, gatewayStatusLines, plainLog);
    }

    setFlags(false, m_isSuccess, !m_isSuccess);
}

} // namespace kavoro
