#include "viewmodels/SoftwareListViewModel.h"

#include "platform/ResourceLocator.h"
#include "services/AgentIntegration.h"
#include "services/AuthService.h"
#include "services/FailureText.h"
#include "services/InstallError.h"
#include "services/SoftwareCatalogSource.h"
#include "services/SoftwareDetectionService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareMonitorService.h"
#include "services/SoftwareStore.h"
#include "utilities/MainQueue.h"
#include "utilities/TerminalText.h"
#include "viewmodels/SoftwareCatalogMerge.h"
#include "viewmodels/SoftwareListLoad.h"
#include "viewmodels/TerminalOutputContent.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

namespace kavoro {

namespace {

const QString openClawId = QStringLiteral("openclaw");
const QString hermesId = QStringLiteral("hermes");
// How many more process checks, half a second apart, a program gets to end after its stop.
constexpr int stopGraceChecks = 6;

// What a task threw, if anything (a task cannot carry an exception_ptr as its value).
struct Failure {
    std::exception_ptr error;
};

// Waits for the task's end and hands back what it threw.
QCoro::Task<Failure> failureOf(QCoro::Task<void> task) {
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

bool isBusy(SoftwareStatus status) {
    return status == SoftwareStatus::installing || status == SoftwareStatus::uninstalling ||
           status == SoftwareStatus::upgrading;
}

bool hasLocalVersion(SoftwareStatus status) {
    return status == SoftwareStatus::installed || status == SoftwareStatus::running ||
           status == SoftwareStatus::stopped;
}

} // namespace

SoftwareListViewModel::Services SoftwareListViewModel::sharedServices() {
    return Services{
        SoftwareDetectionService::shared(),
        SoftwareInstallService::shared(),
        SoftwareMonitorService::shared(),
        SoftwareStore::shared(),
        AgentIntegration::shared(),
        AuthService::shared(),
        ResourceLocator::main(),
        [] { return SoftwareCatalogSource::loadFromServer(); },
    };
}

SoftwareListViewModel::SoftwareListViewModel(QObject* parent)
    : SoftwareListViewModel(sharedServices(), parent) {}

SoftwareListViewModel::SoftwareListViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(&m_services.store, &SoftwareStore::writeFailed, this,
            &SoftwareListViewModel::reportUnsavedStatus);
}

SoftwareListViewModel::~SoftwareListViewModel() = default;

std::shared_ptr<SoftwareListViewModel> SoftwareListViewModel::keepAlive() {
    return weak_from_this().lock();
}

void SoftwareListViewModel::setSoftwareList(const QList<AISoftwarePtr>& list) {
    m_softwareList = list;
    emit softwareListChanged();
}

void SoftwareListViewModel::setCatalog(const QList<SoftwareCatalogEntry>& catalog) {
    m_catalog = catalog;
    emit catalogChanged();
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

QList<AISoftwarePtr> SoftwareListViewModel::filteredSoftware() const {
    const QLocale locale;
    const QString needle = locale.toLower(m_searchText);
    const auto contains = [&](const QString& haystack) {
        return locale.toLower(haystack).contains(needle) ||
               haystack.contains(m_searchText, Qt::CaseInsensitive);
    };
    QList<AISoftwarePtr> result;
    for (const AISoftwarePtr& item : m_softwareList) {
        const bool searchPasses =
            m_searchText.isEmpty() || contains(item->name()) || contains(item->softwareDescription());
        const bool categoryPasses = !m_selectedCategory || item->category() == *m_selectedCategory;
        if (searchPasses && categoryPasses)
            result.append(item);
    }
    return result;
}

bool SoftwareListViewModel::hasUpgrade(const AISoftware& software) const {
    if (software.latestVersion().isEmpty() || software.upgradeCommand().isEmpty() ||
        software.version().isEmpty())
        return false;
    return !software.version().contains(software.latestVersion());
}

void SoftwareListViewModel::mergeCatalog() {
    SoftwareCatalogMerge::apply(m_services.store.softwareList(), m_catalog, m_services.store.loadAll());
}

QCoro::Task<void> SoftwareListViewModel::loadData() {
    return runLoad(false);
}

QCoro::Task<void> SoftwareListViewModel::loadDataForNextVisit() {
    return runLoad(true);
}

QCoro::Task<void> SoftwareListViewModel::runLoad(bool keepForNextVisit) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    if (const auto running = SoftwareListLoad::joinable(m_services.store)) {
        // Another visit's load is under way, or served another page: take its catalog and
        // wait for its refresh.
        while (!running->isMerged() && !running->isFinished())
            co_await qCoro(running.get(), &SoftwareListLoad::progressed);
        if (!self)
            co_return;
        if (!running->isMerged()) {
            co_await runLoad(keepForNextVisit);
            co_return;
        }
        setCatalog(running->catalog());
        setSoftwareList(m_services.store.softwareList());
        while (!running->isFinished())
            co_await qCoro(running.get(), &SoftwareListLoad::progressed);
    } else {
        // Ended on every way out (also when this controller is gone half way), so visits
        // waiting for it never wait for nothing.
        const SoftwareListLoad::Running load(SoftwareListLoad::begin(m_services.store));
        if (keepForNextVisit)
            load->keepForNextVisit();
        const auto loadServerCatalog = m_services.loadServerCatalog;
        std::optional<QList<SoftwareCatalogEntry>> server;
        if (loadServerCatalog)
            server = co_await loadServerCatalog();
        if (!self)
            co_return;
        // Nothing suspends from here to the published list, so no one sees a half-merged list.
        setCatalog(server && !server->isEmpty()
                       ? *server
                       : SoftwareCatalogSource::resourceOrDefault(m_services.resources));
        mergeCatalog();
        setSoftwareList(m_services.store.softwareList());
        load->setMerged(m_catalog);

        co_await detectAllStatus();
        if (!self)
            co_return;
        co_await detectLocalVersions();
        load->finish();
    }
    if (!self)
        co_return;
    checkConfigStatus();

    // The notice after a change of account is the software page's to give: a load for
    // another page leaves the switch for it.
    if (!keepForNextVisit && m_services.auth.accountSwitched()) {
        m_services.auth.acknowledgeAccountSwitch();
        setShowUserSwitchedAlert(true);
    }
}

QCoro::Task<void> SoftwareListViewModel::detectAllStatus() {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    SoftwareMonitorService& monitor = m_services.monitor;
    SoftwareStore& store = m_services.store;

    const QMap<QString, bool> installed = co_await m_services.detection.detectAll(m_catalog);
    if (!self)
        co_return;
    QStringList ids;
    for (const AISoftwarePtr& item : m_softwareList)
        ids.append(item->id());
    const QMap<QString, bool> running = co_await monitor.checkAllStatus(ids);
    if (!self)
        co_return;

    QList<AISoftwarePtr> refreshed;
    refreshed.reserve(m_softwareList.size());
    for (const AISoftwarePtr& item : m_softwareList) {
        // An operation that started meanwhile owns the status.
        if (isBusy(item->status()))
            continue;
        const bool isInstalled = installed.value(item->id(), false);
        const bool isRunning = running.value(item->id(), false);
        item->setStatus(!isInstalled ? SoftwareStatus::notInstalled
                                     : (isRunning ? SoftwareStatus::running : SoftwareStatus::installed));
        refreshed.append(item);
    }
    // One write for the whole refresh: nothing suspends in between, so no one sees the
    // difference from a write per item, and the store is written (and synced) once.
    store.save(refreshed);
}

QCoro::Task<void> SoftwareListViewModel::detectLocalVersions() {
    const auto alive = keepAlive();
    const QList<AISoftwarePtr> items = m_softwareList;
    SoftwareDetectionService& detection = m_services.detection;
    SoftwareStore& store = m_services.store;
    QList<AISoftwarePtr> found;
    for (const AISoftwarePtr& item : items) {
        if (!hasLocalVersion(item->status()))
            continue;
        const std::optional<QString> version = co_await detection.getVersion(item->id());
        const QString trimmed = version ? version->trimmed() : QString();
        if (trimmed.isEmpty())
            continue;
        item->setVersion(trimmed);
        found.append(item);
    }
    // Written once when every probe has answered, each item with its values of that moment.
    store.save(found);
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

std::function<void(SoftwareStatus)> SoftwareListViewModel::statusHandler(AISoftwarePtr software,
                                                                         Operation operation) {
    const QPointer<SoftwareListViewModel> self(this);
    SoftwareStore* store = &m_services.store;
    return [self, store, software, operation](SoftwareStatus status) {
        postToMainQueue([self, store, software, operation, status] {
            software->setStatus(status);
            switch (operation) {
            case Operation::install:
                if (status == SoftwareStatus::installed)
                    software->setInstalledAt(QDateTime::currentDateTime());
                break;
            case Operation::upgrade:
                if (status == SoftwareStatus::installed)
                    software->setVersion(software->latestVersion());
                break;
            case Operation::uninstall:
                if (status == SoftwareStatus::notInstalled)
                    software->setInstalledAt(std::nullopt);
                break;
            }
            store->save(*software);
            if (!self)
                return;
            emit self->changed();
        });
    };
}

QCoro::Task<void> SoftwareListViewModel::runOperation(Operation operation, AISoftwarePtr software) {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    SoftwareInstallService& installer = m_services.installer;

    setOperating(true);
    setTerminalOutput(QString());
    setErrorMessage(std::nullopt);

    const auto work = [&]() -> QCoro::Task<void> {
        switch (operation) {
        case Operation::install:
            return installer.install(*software, m_catalog, outputHandler(),
                                     statusHandler(software, operation));
        case Operation::upgrade:
            return installer.upgrade(*software, m_catalog, outputHandler(),
                                     statusHandler(software, operation));
        case Operation::uninstall:
            break;
        }
        return installer.uninstall(*software, m_catalog, outputHandler(), statusHandler(software, operation));
    };
    const std::exception_ptr failure = (co_await failureOf(work())).error;
    // Every report the service made has been applied before the next step looks at the item.
    co_await mainQueueTurn();
    if (!self)
        co_return;
    if (failure)
        setErrorMessage(failureText(failure));
    setOperating(false);

    if (operation == Operation::uninstall) {
        checkConfigStatus();
        if (software->id() == openClawId) {
            m_services.agents.setQQBotConnected(false);
            m_services.agents.setWeChatConnected(false);
        }
        co_return;
    }

    if (software->status() == SoftwareStatus::installed) {
        co_await detectLocalVersions();
        if (!self)
            co_return;
    }
    if (software->id() == openClawId && software->status() == SoftwareStatus::installed && !failure)
        co_await restartOpenClawGateway(software);
}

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
    SoftwareStore& store = m_services.store;
    co_await m_services.installer.cancelInstall();
    // Output already reported lands before the marker; the cancelled command's own reports
    // (seen only once its end is noticed) come after these steps.
    co_await mainQueueTurn();
    software->setStatus(SoftwareStatus::notInstalled);
    store.save(*software);
    if (!self)
        co_return;
    setOperating(false);
    appendTerminalOutput(QStringLiteral("\n⚠️ 已取消\n"));
}

QCoro::Task<void> SoftwareListViewModel::start(AISoftwarePtr software) {
    using namespace std::chrono_literals;
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    SoftwareStore& store = m_services.store;
    setTerminalOutput(QString());
    const std::exception_ptr failure =
        (co_await failureOf(m_services.installer.start(*software, m_catalog, outputHandler()))).error;
    if (failure) {
        if (self)
            setErrorMessage(failureText(failure));
        co_return;
    }
    // The start command's outcome is never looked at: the program counts as running.
    // A precise timer: a coarse one may fire up to 5 % early.
    QTimer wait;
    wait.setSingleShot(true);
    wait.setTimerType(Qt::PreciseTimer);
    wait.start(2s);
    co_await qCoro(wait).waitForTimeout();
    software->setStatus(SoftwareStatus::running);
    store.save(*software);
}

QCoro::Task<void> SoftwareListViewModel::stop(AISoftwarePtr software) {
    using namespace std::chrono_literals;
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    SoftwareStore& store = m_services.store;
    SoftwareMonitorService& monitor = m_services.monitor;
    setTerminalOutput(QString());
    qint32 exitCode = 0;
    std::exception_ptr notRun;
    try {
        exitCode = co_await m_services.installer.stop(*software, m_catalog, outputHandler());
    } catch (...) {
        notRun = std::current_exception();
    }
    if (notRun) {
        co_await mainQueueTurn();
        if (self)
            setErrorMessage(failureText(notRun));
        co_return;
    }
    // Whatever the command says, the program's own check decides. A program takes a moment to
    // end after the signal: it counts as still running only once it has had a few seconds.
    std::optional<bool> running = co_await monitor.isRunning(software->id());
    for (int retry = 0; running.value_or(false) && retry < stopGraceChecks; ++retry) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(500ms);
        co_await qCoro(wait).waitForTimeout();
        running = co_await monitor.isRunning(software->id());
    }
    co_await mainQueueTurn();
    std::optional<InstallError> failure;
    if (running.value_or(false)) {
        software->setStatus(SoftwareStatus::running);
        store.save(*software);
        failure = InstallError::stillRunning(software->name());
    } else if (running || exitCode == 0) {
        software->setStatus(SoftwareStatus::stopped);
        store.save(*software);
    } else {
        // Nothing can tell whether it ended: the status stays what it was.
        failure = InstallError::stopFailed(exitCode);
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
    m_services.agents.checkConfigStatus();
}

QCoro::Task<void> SoftwareListViewModel::configure(AISoftwarePtr software) {
    using Outcome = AgentIntegration::Configuration::Outcome;
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    const auto entry = std::find_if(m_catalog.cbegin(), m_catalog.cend(),
                                    [&](const SoftwareCatalogEntry& e) { return e.id == software->id(); });
    const QString command = entry == m_catalog.cend() ? QString() : entry->configCommand;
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
    const bool ran = configured.outcome != Outcome::noCommand && configured.outcome != Outcome::noKey;
    if (configured.outcome == Outcome::noKey)
        setTerminalOutput(QStringLiteral("❌ 配置失败: ") + configured.error + QLatin1Char('\n'));
    if (configured.outcome != Outcome::done)
        setErrorMessage(configured.error);
    if (ran)
        setOperating(false);
}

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
    co_return;
}

QCoro::Task<void> SoftwareListViewModel::openHermesChat(AISoftwarePtr) {
    if (const std::optional<QString> error = m_services.agents.openHermesChat())
        setErrorMessage(*error);
    co_return;
}

void SoftwareListViewModel::checkQQBotConnection() {
    m_services.agents.checkQQBotConnection();
}

QCoro::Task<void> SoftwareListViewModel::checkWeChatConnection() {
    return m_services.agents.checkWeChatConnection();
}

QCoro::Task<void> SoftwareListViewModel::checkApprovalsStatus() {
    return m_services.agents.checkApprovalsStatus();
}

QCoro::Task<void> SoftwareListViewModel::disableApprovals() {
    const auto alive = keepAlive();
    const QPointer<SoftwareListViewModel> self(this);
    const QString agent = m_selectedSoftware && m_selectedSoftware->id() == hermesId ? hermesId : openClawId;
    const std::optional<QString> error = co_await m_services.agents.disableApprovals(agent);
    if (self && error)
        setErrorMessage(*error);
}

} // namespace kavoro
