#include "viewmodels/WeChatConnectViewModel.h"

#include "models/ConnectionStep.h"
#include "services/ShellLaunchError.h"
#include "services/ShellService.h"
#include "services/WeChatCommands.h"
#include "utilities/BuildSettings.h"
#include "utilities/TerminalText.h"
#include "utilities/WeChatOutputFilter.h"

namespace kavoro {

namespace {

QString exitStatusLine(qint32 status) {
    return QStringLiteral("⚠️ 退出码: ") + QString::number(status) + QLatin1Char('\n');
}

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

void WeChatConnectViewModel::setFlags(bool running, bool success, bool failed) {
    if (m_isRunning == running && m_isSuccess == success && m_isFailed == failed)
        return;
    m_isRunning = running;
    m_isSuccess = success;
    m_isFailed = failed;
    emit stateChanged();
}

void WeChatConnectViewModel::markSuccess() {
    setFlags(false, true, m_isFailed);
}

QCoro::Task<void> WeChatConnectViewModel::runInstall() {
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
        model->m_loginContext = WeChatOutputFilter::loginContext(model->m_loginContext, handled.text);
        if (!handled.kept)
            return;
        model->append(handled.text);
        if (handled.successful)
            model->markSuccess();
    };

    const ConnectionStep preparation[] = {
        {QStringLiteral("安装微信插件"), WeChatCommands::install(m_weixinInstallCommand, m_accountOrigin)},
        {QStringLiteral("停止旧网关"), WeChatCommands::stopOldGateway()},
    };
    for (const ConnectionStep& step : preparation) {
        append(QStringLiteral("\n▶ ") + step.desc + QLatin1Char('\n'));
        try {
            const qint32 status = co_await m_shell->runWithStreaming(step.cmd, plain);
            append(status == 0 ? QStringLiteral("✅ 完成\n") : exitStatusLine(status));
        } catch (const ShellLaunchError& error) {
            append(QStringLiteral("❌ ") + error.displayText() + QLatin1Char('\n'));
        }
    }

    m_loginContext.clear();
    append(QStringLiteral("\n▶ 微信扫码登录\n"));
    append(QStringLiteral("  正在加载运行时，请稍候（首次约需30秒）...\n"));
    setFlags(true, m_isSuccess, m_isFailed);
    try {
        const qint32 status = co_await m_shell->runWithStreaming(WeChatCommands::login(), login);
        if (status != 0) {
            append(exitStatusLine(status));
        } else {
            if (!m_isSuccess)
                markSuccess();
            append(QStringLiteral("✅ 登录完成\n"));
        }
    } catch (const ShellLaunchError& error) {
        append(QStringLiteral("❌ ") + error.displayText() + QLatin1Char('\n'));
    }

    if (m_isSuccess) {
        append(QStringLiteral("\n▶ 启动网关\n"));
        try {
            const qint32 status = co_await m_shell->runWithStreaming(WeChatCommands::startGateway(), plain);
            append(status == 0 ? QStringLiteral("✅ 完成\n") : exitStatusLine(status));
        } catch (const ShellLaunchError& error) {
            append(QStringLiteral("⚠️ 网关启动失败: ") + error.displayText() + QLatin1Char('\n'));
        }

        append(QStringLiteral("\n▶ 检查网关状态\n"));
        try {
            co_await m_shell->runWithStreaming(WeChatCommands::checkGatewayStatus(), plain);
        } catch (const ShellLaunchError& error) {
            append(QStringLiteral("⚠️ ") + error.displayText() + QLatin1Char('\n'));
        }
    }

    setFlags(false, m_isSuccess, !m_isSuccess);
}

} // namespace kavoro
