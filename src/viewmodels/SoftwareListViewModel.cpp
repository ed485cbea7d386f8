#include "viewmodels/SoftwareListViewModel.h"

#include "services/AuthService.h"
#include "services/FailureText.h"
#include "services/HermesChatLauncher.h"
#include "services/HermesLaunchError.h"
#include "services/HermesService.h"
#include "services/InstallError.h"
#include "services/KeychainService.h"
#include "services/OpenClawCommands.h"
#include "services/OpenClawService.h"
#include "services/ShellService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareLibrary.h"
#include "services/StoredKeys.h"
#include "utilities/AtomicFile.h"
#include "utilities/BuildSettings.h"
#include "utilities/FileError.h"
#include "utilities/FireAndForget.h"
#include "utilities/MainQueue.h"
#include "utilities/TerminalText.h"
#include "viewmodels/TerminalOutputContent.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QProcessEnvironment>

namespace kavoro {

namespace {

const QString openClawId = QStringLiteral("openclaw");
const QString hermesId = QStringLiteral("hermes");
// The gateway runs until it exits or is stopped; its status and a launch failure are dropped.
QCoro::Task<void> runGateway(SoftwareInstallService& installer,
                             std::function<void(const QString&)> onOutput) {
    co_await installer.runShell(OpenClawCommands::gateway(), std::move(onOutput));
}

} // namespace

SoftwareListViewModel::Services SoftwareListViewModel::sharedServices() {
    return Services{
        SoftwareLibrary::shared(),       SoftwareInstallService::shared(),
        ShellService::shared(),          OpenClawService::shared(),
        HermesService::shared(),         HermesChatLauncher::shared(),
        KeychainService::shared(),       AuthService::shared(),
        [] { return QDir::homePath(); }, BuildSettings::current().modelGatewayURL(),
    };
}

SoftwareListViewModel::SoftwareListViewModel(QObject* parent)
    : SoftwareListViewModel(sharedServices(), parent) {}

SoftwareListViewModel::SoftwareListViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(&m_services.library, &SoftwareLibrary::itemChanged, this, &SoftwareListViewModel::changed);
    connect(&m_services.library, &SoftwareLibrary::statusNotSaved, this,
            &SoftwareListViewModel::reportUnsavedStatus);
}

SoftwareListViewModel::~SoftwareListViewModel() = default;

std::shared_ptr<SoftwareListViewModel> SoftwareListViewModel::keepAlive() {
    return weak_from_this().lock();
}

void SoftwareListViewModel::setSelectedSoftware(AISoftwarePtr software) {
    if (m_selectedSoftware == software)
        return;
    m_selectedSoftware = std::move(software);
    emit selectedSoftwareChanged();
}

void SoftwareListViewModel::setSearchText(const QString& text) {
    assign(m_searchText, text, &SoftwareListViewModel::searchTextChanged);
}

void SoftwareListViewModel::setSelectedCategory(std::optional<SoftwareCategory> category) {
    assign(m_selectedCategory, category, &SoftwareListViewModel::selectedCategoryChanged);
}

void SoftwareListViewModel::setTerminalOutput(const QString& text) {
    if (m_terminalOutput == text && m_terminalOutputDropped == 0)
        return;
    m_terminalOutput = text;
    m_terminalOutputDropped = 0;
    emit terminalOutputChanged();
}

void SoftwareListViewModel::appendTerminalOutput(const QString& text) {
    if (text.isEmpty())
        return;
    if (const qsizetype excess = TerminalOutputContent::excessFront(text)) {
        // A chunk longer than what is kept replaces it: only its end is copied.
        m_terminalOutputDropped += m_terminalOutput.size() + excess;
        m_terminalOutput = QStringView(text).mid(excess).toString();
    } else {
        m_terminalOutput += text;
        if (const qsizetype front = TerminalOutputContent::excessFront(m_terminalOutput)) {
            m_terminalOutput.remove(0, front);
            m_terminalOutputDropped += front;
        }
    }
    emit terminalOutputChanged();
}

void SoftwareListViewModel::setOperating(bool operating) {
    assign(m_isOperating, operating, &SoftwareListViewModel::isOperatingChanged);
}

void SoftwareListViewModel::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void SoftwareListViewModel::setShowUserSwitchedAlert(bool show) {
    assign(m_showUserSwitchedAlert, show, &SoftwareListViewModel::showUserSwitchedAlertChanged);
}

void SoftwareListViewModel::setConfiguredSoftwareIds(const QSet<QString>& ids) {
    assign(m_configuredSoftwareIds, ids, &SoftwareListViewModel::configuredSoftwareIdsChanged);
}

void SoftwareListViewModel::setQQBotConnected(bool connected) {
    assign(m_isQQBotConnected, connected, &SoftwareListViewModel::isQQBotConnectedChanged);
}

void SoftwareListViewModel::setWeChatConnected(bool connected) {
    assign(m_isWeChatConnected, connected, &SoftwareListViewModel::isWeChatConnectedChanged);
}

void SoftwareListViewModel::setApprovalsDisabled(bool disabled) {
    assign(m_isApprovalsDisabled, disabled, &SoftwareListViewModel::isApprovalsDisabledChanged);
}

QCoro::Task<void> SoftwareListViewModel::loadData() {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    co_await m_services.library.load();
    if (!self)
        co_return;
    checkConfigStatus();
    // The notice after a change of account is the software page's to give.
    if (m_services.auth.accountSwitched()) {
        m_services.auth.acknowledgeAccountSwitch();
        setShowUserSwitchedAlert(true);
    }
}

std::function<void(const QString&)> SoftwareListViewModel::outputHandler() {
    const QPointer<SoftwareListViewModel> self(this);
    // One filter per command: a sequence cut between two of its chunks is taken whole.
    auto filter = std::make_shared<TerminalText>();
    return [self, filter](const QString& chunk) {
        postToMainQueue([self, filter, chunk] {
            if (self)
                self->appendTerminalOutput(filter->feed(chunk));
        });
    };
}

QCoro::Task<void> SoftwareListViewModel::runOperation(Operation operation, AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    SoftwareLibrary& library = m_services.library;

    setOperating(true);
    setTerminalOutput(QString());
    setErrorMessage(std::nullopt);

    std::exception_ptr failure;
    try {
        const QString id = software->id();
        const auto onOutput = outputHandler();
        switch (operation) {
        case Operation::install:
            co_await library.install(id, onOutput);
            break;
        case Operation::upgrade:
            co_await library.upgrade(id, onOutput);
            break;
        case Operation::uninstall:
            co_await library.uninstall(id, onOutput);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setErrorMessage(failureText(failure));
    setOperating(false);

    if (operation == Operation::uninstall) {
        checkConfigStatus();
        if (software->id() == openClawId) {
            setQQBotConnected(false);
            setWeChatConnected(false);
        }
        co_return;
    }

    if (software->status() == SoftwareStatus::installed) {
        co_await library.detectLocalVersions();
        if (!self)
            co_return;
    }
    if (software->id() == openClawId && software->status() == SoftwareStatus::installed && !failure)
        co_await restartOpenClawGateway(software);
}

QCoro::Task<void> SoftwareListViewModel::restartOpenClawGateway(AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    try {
        co_await m_services.installer.runShell(OpenClawCommands::stopGateways(), [](const QString&) {});
    } catch (...) {
        // Nothing may be running; the new gateway starts all the same.
    }
    if (!self)
        co_return;
    co_await openChat(std::move(software));
}

QCoro::Task<void> SoftwareListViewModel::install(AISoftwarePtr software) {
    return runOperation(Operation::install, std::move(software));
}

QCoro::Task<void> SoftwareListViewModel::upgrade(AISoftwarePtr software) {
    return runOperation(Operation::upgrade, std::move(software));
}

QCoro::Task<void> SoftwareListViewModel::uninstall(AISoftwarePtr software) {
    return runOperation(Operation::uninstall, std::move(software));
}

QCoro::Task<void> SoftwareListViewModel::cancelInstall(AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    const QString id = software->id();
    co_await m_services.library.cancel(id);
    if (!self)
        co_return;
    setOperating(false);
    appendTerminalOutput(QStringLiteral("\n⚠️ 已取消\n"));
}

QCoro::Task<void> SoftwareListViewModel::start(AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    setTerminalOutput(QString());
    const QString id = software->id();
    const auto onOutput = outputHandler();
    try {
        co_await m_services.library.start(id, onOutput);
    } catch (...) {
        if (self)
            setErrorMessage(failureText(std::current_exception()));
    }
}

QCoro::Task<void> SoftwareListViewModel::stop(AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    setTerminalOutput(QString());
    const QString id = software->id();
    const auto onOutput = outputHandler();
    std::optional<InstallError> failure;
    try {
        failure = co_await m_services.library.stop(id, onOutput);
    } catch (...) {
        if (self)
            setErrorMessage(failureText(std::current_exception()));
        co_return;
    }
    if (!self || !failure)
        co_return;
    appendTerminalOutput(QStringLiteral("❌ ") + failure->displayText() + QLatin1Char('\n'));
    setErrorMessage(failure->displayText());
}

void SoftwareListViewModel::reportUnsavedStatus() {
    setErrorMessage(QStringLiteral("软件状态无法保存：设置文件写入失败（磁盘可能已满，或文件不可写）。"
                                   "操作本身已完成，但下次启动时可能显示之前的状态。"));
}

void SoftwareListViewModel::checkConfigStatus() {
    const QDir home(m_services.homeDirectory());
    QSet<QString> ids;
    if (QFileInfo::exists(home.filePath(QStringLiteral(".openclaw/openclaw.json"))))
        ids.insert(openClawId);
    if (QFileInfo::exists(home.filePath(QStringLiteral(".hermes/config.yaml"))))
        ids.insert(hermesId);
    setConfiguredSoftwareIds(ids);
}

QCoro::Task<void> SoftwareListViewModel::configure(AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    const QString command = software->entry().configCommand;
    if (command.isEmpty()) {
        setErrorMessage(QStringLiteral("该软件没有配置命令"));
        co_return;
    }
    // Without the account's key the agent would be configured to fail on every request.
    const QString apiKey = m_services.keychain.get(keys::Keychain::userApiKey).value_or(QString());
    if (apiKey.isEmpty()) {
        const QString message = QStringLiteral("未找到账户的 API 密钥，请重新登录后再配置");
        setTerminalOutput(QStringLiteral("❌ 配置失败: ") + message + QLatin1Char('\n'));
        setErrorMessage(message);
        co_return;
    }
    setOperating(true);
    setTerminalOutput(QString());
    setErrorMessage(std::nullopt);

    // The key goes to the command through its environment only, never into a command line
    // that every local user could read in the process list.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KAVORO_API_KEY"), apiKey);
    environment.insert(QStringLiteral("KAVORO_API_URL"), m_services.modelGatewayURL);
    appendTerminalOutput(QStringLiteral(">>> 执行配置 (已注入 API 凭据)\n"));

    std::optional<qint32> exitCode;
    std::exception_ptr failure;
    try {
        exitCode = co_await m_services.installer.runShell(command, outputHandler(), environment);
    } catch (...) {
        failure = std::current_exception();
    }
    // The command's own output comes before the closing line.
    co_await mainQueueTurn();
    if (!self)
        co_return;
    if (failure) {
        const QString description = failureText(failure);
        appendTerminalOutput(QStringLiteral("❌ 执行失败: ") + description + QLatin1Char('\n'));
        setErrorMessage(description);
    } else if (*exitCode == 0) {
        appendTerminalOutput(QStringLiteral("\n✅ 配置完成\n"));
        checkConfigStatus();
    } else {
        appendTerminalOutput(QStringLiteral("\n❌ 配置失败 (exit code: %1)\n").arg(*exitCode));
        setErrorMessage(QStringLiteral("配置脚本执行失败"));
    }
    setOperating(false);
}

QCoro::Task<void> SoftwareListViewModel::openChat(AISoftwarePtr) {
    setTerminalOutput(QString());
    appendTerminalOutput(QStringLiteral(">>> 启动 OpenClaw Gateway...\n"));
    fireAndForget(runGateway(m_services.installer, outputHandler()));
    co_return;
}

QCoro::Task<void> SoftwareListViewModel::openHermesChat(AISoftwarePtr) {
    try {
        m_services.hermesLauncher.open(m_services.homeDirectory());
    } catch (const HermesLaunchError& e) {
        setErrorMessage(e.displayText());
    }
    co_return;
}

void SoftwareListViewModel::checkQQBotConnection() {
    setQQBotConnected(m_services.openClaw.isQQBotConnected());
}

QCoro::Task<void> SoftwareListViewModel::checkWeChatConnection() {
    const bool openClaw = m_services.openClaw.isWeChatConnected();
    const bool hermes = m_services.hermes.isWeChatConnected();
    setWeChatConnected(openClaw || hermes);
    co_return;
}

QCoro::Task<void> SoftwareListViewModel::checkApprovalsStatus() {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    HermesService& hermesService = m_services.hermes;
    const bool openClaw = co_await m_services.openClaw.isApprovalsDisabled();
    if (!self)
        co_return;
    const bool hermes = hermesService.isApprovalsDisabled();
    setApprovalsDisabled(openClaw || hermes);
}

bool SoftwareListViewModel::disableHermesApprovals() {
    const QString path = m_services.homeDirectory() + QStringLiteral("/.hermes/config.yaml");
    const std::optional<QString> text = HermesService::readText(path);
    if (!text)
        return false;
    const QString edited = HermesService::textWithApprovalsOff(*text);
    if (edited != *text) {
        try {
            writeFileAtomically(path, edited.toUtf8());
        } catch (const FileError&) {
            return false; // the file stays as it was
        }
    }
    // Off only when the file now says so: a text the edit does not recognise stays as it was.
    return HermesService::approvalsAreOffIn(edited);
}

QCoro::Task<void> SoftwareListViewModel::disableApprovals() {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    if (m_selectedSoftware && m_selectedSoftware->id() == hermesId) {
        if (disableHermesApprovals())
            setApprovalsDisabled(true);
        co_return;
    }
    std::optional<QString> writeError;
    try {
        co_await m_services.openClaw.disableApprovals();
    } catch (const FileError& e) {
        writeError = e.displayText();
    }
    if (!self)
        co_return;
    if (writeError) {
        setErrorMessage(QStringLiteral("写入 exec-approvals.json 失败：") + *writeError);
        co_return;
    }
    // The gateway reads the approval file when it starts.
    try {
        co_await m_services.shell.run(OpenClawCommands::restartGatewayInBackground());
    } catch (...) {
        // A failed restart shows only in the re-read flag and the gateway's log.
    }
    if (!self)
        co_return;
    co_await checkApprovalsStatus();
}

} // namespace kavoro
