/*
 * Runs the agents' configuration, gateway and approval flows through the injected services and
 * mirrors what they find in three flags and a set of ids. The flags start false and the set empty,
 * and they hold what the last check or setter left, so a change made outside shows only after the
 * next check. Flows that go on using this object after a suspension hold a QPointer to it, because
 * it may be deleted while they wait. Results come back as values with a text to show.
 */
#include "services/AgentIntegration.h"

#include "services/FailureText.h"
#include "services/HermesChatLauncher.h"
#include "services/HermesLaunchError.h"
#include "services/HermesService.h"
#include "services/KeychainService.h"
#include "services/OpenClawCommands.h"
#include "services/OpenClawService.h"
#include "services/ShellService.h"
#include "services/StoredKeys.h"
#include "utilities/BuildSettings.h"
#include "utilities/FileError.h"
#include "utilities/FireAndForget.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>

namespace kavoro {

namespace {

const QString openClawId = QStringLiteral("openclaw");
const QString hermesId = QStringLiteral("hermes");

const StepRunner::Lines configurationLines{
    QStringLiteral(">>> %1\n"),
    QStringLiteral("\n✅ 配置完成\n"),
    QStringLiteral("\n❌ 配置失败 (exit code: %1)\n"),
    QStringLiteral("❌ 执行失败: %1\n"),
};

// Only the banner: the gateway runs until it is stopped, and nothing tells of its end.
const StepRunner::Lines gatewayLines{QStringLiteral(">>> 启动 %1...\n"), {}, {}, {}};

} // namespace

AgentIntegration::AgentIntegration(Collaborators collaborators, QObject* parent)
    : QObject(parent), m_collaborators(std::move(collaborators)) {}

AgentIntegration& AgentIntegration::shared() {
    static AgentIntegration* instance = new AgentIntegration(Collaborators{
        ShellService::shared(),
        OpenClawService::shared(),
        HermesService::shared(),
        HermesChatLauncher::shared(),
        KeychainService::shared(),
        [] { return QDir::homePath(); },
        BuildSettings::current().modelGatewayURL(),
    });
    return *instance;
}

void AgentIntegration::setQQBotConnected(bool connected) {
    assign(m_isQQBotConnected, connected, &AgentIntegration::isQQBotConnectedChanged);
}

void AgentIntegration::setWeChatConnected(bool connected) {
    assign(m_isWeChatConnected, connected, &AgentIntegration::isWeChatConnectedChanged);
}

void AgentIntegration::setApprovalsDisabled(bool disabled) {
    assign(m_isApprovalsDisabled, disabled, &AgentIntegration::isApprovalsDisabledChanged);
}

// Only the existence of each file counts, not its content. The set is built from empty, so an
// agent whose file was deleted drops out, and an unchanged set emits no signal.
void AgentIntegration::checkConfigStatus() {
    const QDir home(m_collaborators.homeDirectory());
    QSet<QString> ids;
    if (QFileInfo::exists(home.filePath(QStringLiteral(".openclaw/openclaw.json"))))
        ids.insert(openClawId);
    if (QFileInfo::exists(home.filePath(QStringLiteral(".hermes/config.yaml"))))
        ids.insert(hermesId);
    assign(m_configuredSoftwareIds, ids, &AgentIntegration::configuredSoftwareIdsChanged);
}

void AgentIntegration::checkQQBotConnection() {
    setQQBotConnected(m_collaborators.openClaw.isQQBotConnected());
}

// Both reads are plain calls, so the body runs through without suspending and needs no guard for a
// deleted object.
QCoro::Task<void> AgentIntegration::checkWeChatConnection() {
    const bool openClaw = m_collaborators.openClaw.isWeChatConnected();
    const bool hermes = m_collaborators.hermes.isWeChatConnected();
    setWeChatConnected(openClaw || hermes);
    co_return;
}

QCoro::Task<void> AgentIntegration::checkApprovalsStatus() {
    const QPointer<AgentIntegration> self(this);
    HermesService& hermesService = m_collaborators.hermes;
    const bool openClaw = co_await m_collaborators.openClaw.isApprovalsDisabled();
    // The object may have gone during the wait; touching a member after that would read freed
    // memory.
    if (!self)
        co_return;
    const bool hermes = hermesService.isApprovalsDisabled();
    // One flag stands for both agents: with OpenClaw false and Hermes true it becomes true, so it
    // cannot tell which of them has confirmations off.
    setApprovalsDisabled(openClaw || hermes);
}

QCoro::Task<AgentIntegration::Configuration>
AgentIntegration::configure(QString configCommand, std::function<void()> onStart, StepRunner::Log log) {
    using Outcome = Configuration::Outcome;
    // Both refusals come before onStart(), so a caller that shows progress from there never shows
    // it for a run that does not happen.
    if (configCommand.isEmpty())
        co_return Configuration{Outcome::noCommand, QStringLiteral("该软件没有配置命令")};
    // Without the account's key the agent would be configured to fail on every request.
    const QString apiKey = m_collaborators.keychain.get(keys::Keychain::userApiKey).value_or(QString());
    if (apiKey.isEmpty())
        co_return Configuration{Outcome::noKey, QStringLiteral("未找到账户的 API 密钥，请重新登录后再配置")};
    onStart();

    const QPointer<AgentIntegration> self(this);
    // The key goes to the command through its environment only, never into a command line
    // that every local user could read in the process list.
    ConnectionStep step{QStringLiteral("执行配置 (已注入 API 凭据)"), configCommand};
    step.environment.insert(QStringLiteral("KAVORO_API_KEY"), apiKey);
    step.environment.insert(QStringLiteral("KAVORO_API_URL"), m_collaborators.modelGatewayURL);
    // The step and the log live in this coroutine's frame and stay valid until the command has
    // ended, even if the object is deleted meanwhile.
    const StepRunner::Outcome ran =
        co_await StepRunner::runStep(m_collaborators.shell, step, configurationLines, log);
    // Tested before succeeded(), so a command that could not be started reports its own reason and
    // not the general script failure.
    if (ran.launchFailure)
        co_return Configuration{Outcome::notLaunched, failureText(ran.launchFailure)};
    if (!ran.succeeded())
        co_return Configuration{Outcome::failed, QStringLiteral("配置脚本执行失败")};
    // A deleted object only skips the refresh; the caller still gets the outcome.
    if (self)
        checkConfigStatus();
    co_return Configuration{Outcome::done, {}};
}

void AgentIntegration::startGateway(StepRunner::Log log) {
    const ConnectionStep step{QStringLiteral("OpenClaw Gateway"), OpenClawCommands::gateway()};
    // Awaiting the run here would hold the caller until the gateway stops, so it is detached.
    fireAndForget(StepRunner::runStep(m_collaborators.shell, step, gatewayLines, std::move(log)));
}

QCoro::Task<void> AgentIntegration::restartGateway(std::function<void()> onStart, StepRunner::Log log) {
    const QPointer<AgentIntegration> self(this);
    const QString stop = OpenClawCommands::stopGateways();
    const ShellService::OutputHandler dropOutput = [](const QString&) {};
    try {
        // Awaited so that the stop command has ended before the new gateway starts; side by side,
        // it could stop the new one as well.
        co_await m_collaborators.shell.runWithStreaming(stop, dropOutput);
    } catch (...) {
        // Nothing may be running; the new gateway starts all the same.
    }
    // If the object went during the stop, no new gateway is started and onStart() is not called.
    if (!self)
        co_return;
    onStart();
    startGateway(std::move(log));
}

std::optional<QString> AgentIntegration::openHermesChat() {
    try {
        m_collaborators.hermesLauncher.open(m_collaborators.homeDirectory());
    } catch (const HermesLaunchError& e) {
        return e.displayText();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AgentIntegration::disableApprovals(QString agentId) {
    const QPointer<AgentIntegration> self(this);
    if (agentId == hermesId) {
        // The shared flag is true as soon as either agent has confirmations off, so it can be set
        // without asking OpenClaw. This branch does not restart the gateway, which belongs to
        // OpenClaw.
        if (m_collaborators.hermes.disableApprovals())
            setApprovalsDisabled(true);
        co_return std::nullopt;
    }
    // Taken before the first suspension, so the restart below can run without reading a member of
    // an object that may be gone.
    ShellService& shell = m_collaborators.shell;
    std::optional<QString> writeError;
    try {
        co_await m_collaborators.openClaw.disableApprovals();
    } catch (const FileError& e) {
        writeError = e.displayText();
    }
    // Returns before the restart: with nothing written, the running gateway is left alone.
    if (writeError)
        co_return QStringLiteral("写入 exec-approvals.json 失败：") + *writeError;
    // The gateway reads the approvals when it starts.
    try {
        // Runs even when the object was deleted during the write, because the new setting is
        // already stored and the gateway has yet to read it.
        co_await shell.run(OpenClawCommands::restartGatewayInBackground());
    } catch (...) {
        // A failed restart shows only in the re-read flag and the gateway's log.
    }
    // Reads the state back instead of assuming true, so the flag shows what the store now says.
    if (self)
        co_await checkApprovalsStatus();
    co_return std::nullopt;
}

} // namespace kavoro
