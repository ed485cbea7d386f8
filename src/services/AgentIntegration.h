#pragma once

#include "services/StepRunner.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kavoro {

class HermesChatLauncher;
class HermesService;
class KeychainService;
class OpenClawService;
class ShellService;

// What Kavoro knows and does about the two agent programs, OpenClaw ("openclaw") and Hermes
// ("hermes"): which are configured, whether a QQ bot or WeChat is connected and tool-call
// confirmations are off, and the flows that change that: configuration with the account's
// key, the OpenClaw gateway, the Hermes chat and the switch-off of confirmations.
//
// Main thread only. Every change of a flag or of the set is announced by its signal.
class AgentIntegration : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QSet<QString> configuredSoftwareIds READ configuredSoftwareIds NOTIFY configuredSoftwareIdsChanged)
    Q_PROPERTY(
        bool isQQBotConnected READ isQQBotConnected WRITE setQQBotConnected NOTIFY isQQBotConnectedChanged)
    Q_PROPERTY(bool isWeChatConnected READ isWeChatConnected WRITE setWeChatConnected NOTIFY
                   isWeChatConnectedChanged)
    Q_PROPERTY(bool isApprovalsDisabled READ isApprovalsDisabled WRITE setApprovalsDisabled NOTIFY
                   isApprovalsDisabledChanged)

public:
    // Everything the flows work with; each must outlive this object.
    struct Collaborators {
        ShellService& shell;
        OpenClawService& openClaw;
        HermesService& hermes;
        HermesChatLauncher& hermesLauncher;
        KeychainService& keychain;
        // The user's home directory, asked for at each use.
        std::function<QString()> homeDirectory;
        // The model gateway base handed to configuration commands as KAVORO_API_URL.
        QString modelGatewayURL;
    };

    // How a configuration ended; `error` is the text to show for all but `done`.
    struct Configuration {
        enum class Outcome { noCommand, noKey, notLaunched, failed, done };
        Outcome outcome;
        QString error;
    };

    explicit AgentIntegration(Collaborators collaborators, QObject* parent = nullptr);

    static AgentIntegration& shared();

    // Ids of the agents whose configuration file exists.
    QSet<QString> configuredSoftwareIds() const { return m_configuredSoftwareIds; }
    bool isQQBotConnected() const { return m_isQQBotConnected; }
    void setQQBotConnected(bool connected);
    bool isWeChatConnected() const { return m_isWeChatConnected; }
    void setWeChatConnected(bool connected);
    bool isApprovalsDisabled() const { return m_isApprovalsDisabled; }
    void setApprovalsDisabled(bool disabled);

    // Rebuilds the configured set from ".openclaw/openclaw.json" and ".hermes/config.yaml".
    void checkConfigStatus();
    // Reads the QQ channel from OpenClaw's configuration.
    void checkQQBotConnection();
    // Either agent has WeChat connected.
    QCoro::Task<void> checkWeChatConnection();
    // Either agent has confirmations off.
    QCoro::Task<void> checkApprovalsStatus();

    // Runs an agent's configuration command with the account's API key and the model gateway
    // in its environment (KAVORO_API_KEY, KAVORO_API_URL), never on its command line, and
    // writes its step log; `onStart` is called just before it runs. Without a command or a
    // stored key nothing runs and nothing is written. A successful run refreshes the
    // configured set.
    QCoro::Task<Configuration> configure(QString configCommand, std::function<void()> onStart,
                                         StepRunner::Log log);

    // Starts OpenClaw's gateway in the background with its banner first; returns at once.
    // Its status and a launch failure are dropped.
    void startGateway(StepRunner::Log log);
    // Stops every running gateway (with none running, nothing to stop), then starts a new one
    // as startGateway() does; `onStart` is called just before.
    QCoro::Task<void> restartGateway(std::function<void()> onStart, StepRunner::Log log);

    // Opens Hermes's chat in a terminal window; the text of why it did not open, or nothing.
    std::optional<QString> openHermesChat();

    // Switches tool-call confirmations off for `agentId`: Hermes's in its configuration, any
    // other id OpenClaw's in its store, then restarts the gateway (which reads them when it
    // starts) and re-reads the flag. The text of what failed, or nothing.
    QCoro::Task<std::optional<QString>> disableApprovals(QString agentId);

signals:
    void configuredSoftwareIdsChanged();
    void isQQBotConnectedChanged();
    void isWeChatConnectedChanged();
    void isApprovalsDisabledChanged();

private:
    template <typename T> void assign(T& field, const T& value, void (AgentIntegration::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    Collaborators m_collaborators;
    QSet<QString> m_configuredSoftwareIds;
    bool m_isQQBotConnected = false;
    bool m_isWeChatConnected = false;
    bool m_isApprovalsDisabled = false;
};

} // namespace kavoro
