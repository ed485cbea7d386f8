/*
 * Runs the software page's commands and publishes what the page shows of them: the terminal pane,
 * the busy flag and the last error, beside the selection and the search. An operation typically
 * prepares the pane, awaits the library or the agents' service, checks that the controller still
 * exists and turns a failure into the error message. Output of library commands is posted to the
 * main queue, while agent flows write the pane directly; both pass command chunks through a
 * terminal filter. Install, upgrade and uninstall share runOperation(), which adds follow-up steps
 * that depend on the item.
 */
#include "viewmodels/SoftwareListViewModel.h"

#include "services/AgentIntegration.h"
#include "services/AuthService.h"
#include "services/FailureText.h"
#include "services/InstallError.h"
#include "services/SoftwareLibrary.h"
#include "utilities/MainQueue.h"
#include "utilities/TerminalText.h"
#include "viewmodels/TerminalOutputContent.h"

#include <QPointer>

namespace kavoro {

namespace {

const QString openClawId = QStringLiteral("openclaw");
const QString hermesId = QStringLiteral("hermes");
} // namespace

SoftwareListViewModel::Services SoftwareListViewModel::sharedServices() {
    return Services{
        SoftwareLibrary::shared(),
        AgentIntegration::shared(),
        AuthService::shared(),
    };
}

SoftwareListViewModel::SoftwareListViewModel(QObject* parent)
    : SoftwareListViewModel(sharedServices(), parent) {}

// Services holds references, so the library, the agents' service and the account service must
// outlive the controller.
SoftwareListViewModel::SoftwareListViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(&m_services.library, &SoftwareLibrary::itemChanged, this, &SoftwareListViewModel::changed);
    connect(&m_services.library, &SoftwareLibrary::statusNotSaved, this,
            &SoftwareListViewModel::reportUnsavedStatus);
}

SoftwareListViewModel::~SoftwareListViewModel() = default;

// A coroutine holds the result as a local, which keeps the controller alive until the coroutine's
// frame goes. For a controller that no shared pointer owns the result is null rather than an
// exception, and the QPointer checks after each wait are then what notices its end.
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
    // The dropped count is part of the pane's state: equal text with a count above zero still has
    // to be reset and announced.
    if (m_terminalOutput == text && m_terminalOutputDropped == 0)
        return;
    m_terminalOutput = text;
    m_terminalOutputDropped = 0;
    emit terminalOutputChanged();
}

// Keeps the dropped count plus the length of the kept text equal to all that was written since the
// pane was last set, that first text included, so a reader can place the kept text within the
// whole output.
void SoftwareListViewModel::appendTerminalOutput(const QString& text) {
    if (text.isEmpty())
        return;
    if (const qsizetype excess = TerminalOutputContent::excessFront(text)) {
        // A chunk longer than what is kept replaces it: only its end is copied.
        m_terminalOutputDropped += m_terminalOutput.size() + excess;
        m_terminalOutput = QStringView(text).mid(excess).toString();
    } else {
        m_terminalOutput += text;
        // Measured on the joined text, so the pane is trimmed before the change is announced.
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

// The same message set again is not announced. runOperation() clears the error at its start, so a
// failure that repeats on the next try is announced anew.
void SoftwareListViewModel::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void SoftwareListViewModel::setShowUserSwitchedAlert(bool show) {
    assign(m_showUserSwitchedAlert, show, &SoftwareListViewModel::showUserSwitchedAlertChanged);
}

QCoro::Task<void> SoftwareListViewModel::loadData() {
    // Not read again, but needed: it holds the controller while the load is awaited.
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

// The handler holds the controller weakly, so a command that still has it does not prolong the
// controller's life.
std::function<void(const QString&)> SoftwareListViewModel::outputHandler() {
    const QPointer<SoftwareListViewModel> self(this);
    // One filter per command: a sequence cut between two of its chunks is taken whole.
    auto filter = std::make_shared<TerminalText>();
    return [self, filter](const QString& chunk) {
        // Posted, so the handler does not touch the pane on the thread that calls it. The filter
        // is fed inside the posted part as well, which keeps its state on the main thread and has
        // it see the chunks in the order they are posted.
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

    // Carried out of the handler, since C++ allows no co_await inside one and the steps below,
    // some of which wait, are shared by success and failure.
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
    // Set before the busy flag falls, so whoever reacts to the end of the operation already finds
    // the error.
    if (failure)
        setErrorMessage(failureText(failure));
    setOperating(false);

    // An uninstall ends here, without version detection or a gateway restart. For OpenClaw both
    // connection flags are cleared directly rather than checked again.
    if (operation == Operation::uninstall) {
        checkConfigStatus();
        if (software->id() == openClawId) {
            m_services.agents.setQQBotConnected(false);
            m_services.agents.setWeChatConnected(false);
        }
        co_return;
    }

    // The item's status decides, not the outcome: an upgrade that fails on an item still marked
    // installed has the versions detected too.
    if (software->status() == SoftwareStatus::installed) {
        co_await library.detectLocalVersions();
        if (!self)
            co_return;
    }
    // The status is read afresh, as it may have changed during the wait. The busy flag is already
    // down, so the restart runs without it.
    if (software->id() == openClawId && software->status() == SoftwareStatus::installed && !failure)
        co_await restartOpenClawGateway(software);
}

// The pane is not emptied here but when the service calls clearPane; until then the output of the
// install or upgrade stays readable.
QCoro::Task<void> SoftwareListViewModel::restartOpenClawGateway(AISoftwarePtr) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    // Named: a temporary inside the awaited expression would be destroyed twice.
    const std::function<void()> clearPane = [self] {
        if (self)
            self->setTerminalOutput(QString());
    };
    const StepRunner::Log log = paneLog();
    co_await m_services.agents.restartGateway(clearPane, log);
}

// Not a coroutine itself: it hands on the task of runOperation(). QCoro starts a task at once, so
// the busy flag has been raised and the pane cleared before the caller gets the task.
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
    // The cancelled operation lowers the flag as well when its own wait ends; the second call
    // changes nothing and so announces nothing.
    setOperating(false);
    // Appended rather than set, so the output up to the cancellation stays in the pane.
    appendTerminalOutput(QStringLiteral("\n⚠️ 已取消\n"));
}

// Unlike runOperation() this leaves the busy flag alone, so isOperating tells nothing about a
// start.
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
        // A failure can come in two ways: a returned InstallError goes to both the pane and the
        // error message, an exception to the error message only. An empty result means success.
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
    // There is one error slot for the whole page, so a message set later replaces this one.
    setErrorMessage(QStringLiteral("软件状态无法保存：设置文件写入失败（磁盘可能已满，或文件不可写）。"
                                   "操作本身已完成，但下次启动时可能显示之前的状态。"));
}

void SoftwareListViewModel::checkConfigStatus() {
    m_services.agents.checkConfigStatus();
}

QCoro::Task<void> SoftwareListViewModel::configure(AISoftwarePtr software) {
    using Outcome = AgentIntegration::Configuration::Outcome;
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    const QString command = software->entry().configCommand;
    // Captures the bare pointer, unlike the log: it relies on `alive` in this frame to hold the
    // controller for as long as the service may call it.
    const std::function<void()> start = [this] {
        setOperating(true);
        setTerminalOutput(QString());
        setErrorMessage(std::nullopt);
    };
    // Named: a temporary inside the awaited expression would be destroyed twice.
    const StepRunner::Log log = paneLog();
    const AgentIntegration::Configuration configured =
        co_await m_services.agents.configure(command, start, log);
    if (!self)
        co_return;
    // For noCommand and noKey the flow counts as not run, and the busy flag is left as it is:
    // lowering it could end the busy state of another operation.
    const bool ran = configured.outcome != Outcome::noCommand && configured.outcome != Outcome::noKey;
    // noKey replaces the pane's text and also sets the error below; noCommand reaches the error
    // message only.
    if (configured.outcome == Outcome::noKey)
        setTerminalOutput(QStringLiteral("❌ 配置失败: ") + configured.error + QLatin1Char('\n'));
    if (configured.outcome != Outcome::done)
        setErrorMessage(configured.error);
    if (ran)
        setOperating(false);
}

// Writes the pane directly instead of posting like outputHandler(), so the log must be called on
// the main thread. In return the flow's own lines and its commands' chunks appear in the order of
// the calls.
StepRunner::Log SoftwareListViewModel::paneLog() {
    const QPointer<SoftwareListViewModel> self(this);
    // One filter per command: a sequence cut between two of its chunks is taken whole.
    auto filter = std::make_shared<TerminalText>();
    return StepRunner::Log{
        [self, filter](const QString& chunk) {
            if (self)
                self->appendTerminalOutput(filter->feed(chunk));
        },
        [self](const QString& line) {
            if (self)
                self->appendTerminalOutput(line);
        },
    };
}

QCoro::Task<void> SoftwareListViewModel::openChat(AISoftwarePtr) {
    setTerminalOutput(QString());
    m_services.agents.startGateway(paneLog());
    // Nothing is awaited: co_return makes this a coroutine, and the caller gets a task that has
    // already finished.
    co_return;
}

QCoro::Task<void> SoftwareListViewModel::openHermesChat(AISoftwarePtr) {
    // An empty result means no error, and the error message is then left as it is.
    if (const std::optional<QString> error = m_services.agents.openHermesChat())
        setErrorMessage(*error);
    co_return;
}

void SoftwareListViewModel::checkQQBotConnection() {
    m_services.agents.checkQQBotConnection();
}

// The service's own task is handed on; it needs no keepAlive(), because nothing of the controller
// is used once it has been returned.
QCoro::Task<void> SoftwareListViewModel::checkWeChatConnection() {
    return m_services.agents.checkWeChatConnection();
}

QCoro::Task<void> SoftwareListViewModel::checkApprovalsStatus() {
    return m_services.agents.checkApprovalsStatus();
}

QCoro::Task<void> SoftwareListViewModel::disableApprovals() {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    // Chosen before the wait, so a change of selection meanwhile does not redirect it. Any
    // selection other than Hermes, and also none, means OpenClaw.
    const QString agent = m_selectedSoftware && m_selectedSoftware->id() == hermesId ? hermesId : openClawId;
    const std::optional<QString> error = co_await m_services.agents.disableApprovals(agent);
    if (self && error)
        setErrorMessage(*error);
}

} // namespace kavoro
