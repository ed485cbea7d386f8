#include "services/SoftwareLibrary.h"

#include "platform/ResourceLocator.h"
#include "services/SoftwareCatalogMerge.h"
#include "services/SoftwareCatalogSource.h"
#include "services/SoftwareDetectionService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareMonitorService.h"
#include "services/SoftwareStore.h"
#include "utilities/MainQueue.h"

#include <QPointer>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

namespace kavoro {

namespace {

// How many more process checks, half a second apart, a program gets to end after its stop.
constexpr int stopGraceChecks = 6;
// Statuses applied in one turn of the event loop: each change redraws a row in every list.
constexpr qsizetype statusSlice = 256;
// New items made in one turn of the event loop.
constexpr qsizetype itemSlice = 512;
// Items looked at for a version probe in one turn of the event loop.
constexpr qsizetype versionSlice = 1024;

bool isBusy(SoftwareStatus status) {
    return status == SoftwareStatus::installing || status == SoftwareStatus::uninstalling ||
           status == SoftwareStatus::upgrading;
}

bool hasLocalVersion(SoftwareStatus status) {
    return status == SoftwareStatus::installed || status == SoftwareStatus::running ||
           status == SoftwareStatus::stopped;
}

QCoro::Task<void> waitFor(std::chrono::milliseconds duration, Qt::TimerType type = Qt::CoarseTimer) {
    QTimer wait;
    wait.setSingleShot(true);
    wait.setTimerType(type);
    wait.start(duration);
    co_await qCoro(wait).waitForTimeout();
}

// Ends the load on every way out, so loads waiting for it never wait for nothing.
class LoadEnd {
public:
    explicit LoadEnd(std::function<void()> end) : m_end(std::move(end)) {}
    ~LoadEnd() { m_end(); }
    LoadEnd(const LoadEnd&) = delete;
    LoadEnd& operator=(const LoadEnd&) = delete;

private:
    std::function<void()> m_end;
};

} // namespace

SoftwareLibrary::Services SoftwareLibrary::sharedServices() {
    return Services{
        SoftwareDetectionService::shared(),
        SoftwareInstallService::shared(),
        SoftwareMonitorService::shared(),
        SoftwareStore::shared(),
        ResourceLocator::main(),
        [] { return SoftwareCatalogSource::loadFromServer(); },
    };
}

SoftwareLibrary& SoftwareLibrary::shared() {
    static SoftwareLibrary* instance = new SoftwareLibrary(sharedServices());
    return *instance;
}

SoftwareLibrary::SoftwareLibrary(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(&m_services.store, &SoftwareStore::writeFailed, this, &SoftwareLibrary::statusNotSaved);
}

SoftwareLibrary::~SoftwareLibrary() = default;

void SoftwareLibrary::mergeCatalog(QList<SoftwareCatalogEntry> catalog) {
    publish(std::move(catalog), {});
}

QCoro::Task<QHash<QString, AISoftwarePtr>>
SoftwareLibrary::prepareItems(QList<SoftwareCatalogEntry> catalog) {
    const QPointer<SoftwareLibrary> self(this);
    const QMap<QString, SoftwareStatusRecord> records = m_services.store.loadAll();
    QHash<QString, AISoftwarePtr> prepared;
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        if (i > 0 && i % itemSlice == 0) {
            co_await mainQueueTurn();
            if (!self)
                co_return prepared;
        }
        const SoftwareCatalogEntry& entry = catalog.at(i);
        // A new id is in no list yet, so no operation can change its record meanwhile.
        if (!m_byId.contains(entry.id) && !prepared.contains(entry.id))
            prepared.insert(entry.id, SoftwareCatalogMerge::makeItem(entry, records.value(entry.id)));
    }
    co_return prepared;
}

void SoftwareLibrary::publish(QList<SoftwareCatalogEntry> catalog,
                              const QHash<QString, AISoftwarePtr>& prepared) {
    m_catalog = std::move(catalog);
    SoftwareCatalogMerge::apply(m_items, m_catalog, m_services.store.loadAll(), prepared);
    m_byId.clear();
    m_byId.reserve(m_items.size());
    for (const AISoftwarePtr& item : m_items)
        m_byId.insert(item->id(), item);
    emit listReplaced();
}

QCoro::Task<void> SoftwareLibrary::load() {
    return runLoad(false);
}

QCoro::Task<void> SoftwareLibrary::loadForAnotherPage() {
    return runLoad(true);
}

QCoro::Task<void> SoftwareLibrary::runLoad(bool forAnotherPage) {
    if (m_loading) {
        // Joined while it runs: it has served a visit.
        if (!forAnotherPage)
            m_loadForAnotherPage = false;
        co_await qCoro(this, &SoftwareLibrary::loadEnded);
        co_return;
    }
    if (std::exchange(m_loadKept, false) && !forAnotherPage)
        co_return;

    m_loading = true;
    m_loadForAnotherPage = forAnotherPage;
    const LoadEnd end([this] {
        m_loading = false;
        m_loadKept = m_loadForAnotherPage;
        m_loadForAnotherPage = false;
        emit loadEnded();
    });
    std::optional<QList<SoftwareCatalogEntry>> server;
    if (m_services.loadServerCatalog) {
        auto request = m_services.loadServerCatalog();
        server = co_await std::move(request);
    }
    QList<SoftwareCatalogEntry> catalog =
        server && !server->isEmpty() ? *server
                                     : SoftwareCatalogSource::resourceOrDefault(m_services.resources);
    // The new items are made a slice at a time, then published in one step, so no one sees a
    // half-merged list; the catalog may have come without a wait, so the page that asked
    // shows first.
    co_await mainQueueTurn();
    const QHash<QString, AISoftwarePtr> prepared = co_await prepareItems(catalog);
    publish(std::move(catalog), prepared);
    co_await mainQueueTurn();
    co_await detectAllStatus();
    co_await detectLocalVersions();
}

QCoro::Task<void> SoftwareLibrary::detectAllStatus() {
    const QPointer<SoftwareLibrary> self(this);
    const QList<SoftwareCatalogEntry> catalog = m_catalog;
    const QList<AISoftwarePtr> items = m_items;
    auto detection = m_services.detection.detectAll(catalog);
    const QHash<QString, bool> installed = co_await std::move(detection);
    if (!self)
        co_return;
    // Only ids with a check: the others are not running, and a large catalog has thousands.
    QStringList ids;
    for (const AISoftwarePtr& item : items)
        if (SoftwareMonitorService::hasCheck(item->id()))
            ids.append(item->id());
    auto checks = m_services.monitor.checkAllStatus(ids);
    const QMap<QString, bool> running = co_await std::move(checks);
    if (!self)
        co_return;

    // Applied a slice per turn of the event loop: every change redraws its row in each list
    // shown, which for a whole large catalog at once would hold the window for seconds.
    // Each slice goes to the store as it is applied: the writer thread joins the slices queued
    // while it writes into one write, and the main thread never snapshots the whole list at once.
    QList<AISoftwarePtr> refreshed;
    refreshed.reserve(statusSlice);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && i % statusSlice == 0) {
            m_services.store.save(refreshed);
            refreshed.clear();
            co_await mainQueueTurn();
            if (!self)
                co_return;
        }
        const AISoftwarePtr& item = items[i];
        // An operation that started meanwhile owns the status.
        if (isBusy(item->status()))
            continue;
        const bool isInstalled = installed.value(item->id(), false);
        const bool isRunning = running.value(item->id(), false);
        item->setStatus(!isInstalled ? SoftwareStatus::notInstalled
                                     : (isRunning ? SoftwareStatus::running : SoftwareStatus::installed));
        refreshed.append(item);
    }
    m_services.store.save(refreshed);
}

QCoro::Task<void> SoftwareLibrary::detectLocalVersions() {
    const QPointer<SoftwareLibrary> self(this);
    const QList<AISoftwarePtr> items = m_items;
    QList<AISoftwarePtr> found;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && i % versionSlice == 0) {
            co_await mainQueueTurn();
            if (!self)
                co_return;
        }
        const AISoftwarePtr& item = items[i];
        // Only programs with a version command run a probe, one after the other.
        if (!hasLocalVersion(item->status()) || !SoftwareDetectionService::versionCommand(item->id()))
            continue;
        auto probe = m_services.detection.getVersion(item->id());
        const std::optional<QString> version = co_await std::move(probe);
        if (!self)
            co_return;
        const QString trimmed = version ? version->trimmed() : QString();
        if (trimmed.isEmpty())
            continue;
        item->setVersion(trimmed);
        found.append(item);
    }
    // Written once when every probe has answered, each item with its values of that moment.
    m_services.store.save(found);
}

QList<SoftwareCatalogEntry> SoftwareLibrary::dependencyEntries(const SoftwareCatalogEntry& entry) const {
    QList<SoftwareCatalogEntry> dependencies;
    for (const QString& id : entry.dependencies)
        if (const AISoftwarePtr dependency = item(id))
            dependencies.append(dependency->entry());
    return dependencies;
}

std::function<void(SoftwareStatus)> SoftwareLibrary::statusHandler(AISoftwarePtr software,
                                                                   Operation operation) {
    const QPointer<SoftwareLibrary> self(this);
    return [self, software, operation](SoftwareStatus status) {
        postToMainQueue([self, software, operation, status] {
            if (!self)
                return;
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
            self->m_services.store.save(*software);
            emit self->itemChanged(software->id());
        });
    };
}

QCoro::Task<void> SoftwareLibrary::runOperation(Operation operation, QString id, OutputHandler onOutput) {
    const AISoftwarePtr software = item(id);
    SoftwareInstallService& installer = m_services.installer;
    if (!software) {
        switch (operation) {
        case Operation::install:
            throw InstallError::noInstallCommand();
        case Operation::upgrade:
            throw InstallError::noUpgradeCommand();
        case Operation::uninstall:
            throw InstallError::noUninstallCommand();
        }
    }
    const SoftwareCatalogEntry entry = software->entry();
    const auto onStatus = statusHandler(software, operation);
    std::exception_ptr failure;
    try {
        switch (operation) {
        case Operation::install: {
            const QList<SoftwareCatalogEntry> dependencies = dependencyEntries(entry);
            auto task = installer.install(entry, dependencies, std::move(onOutput), onStatus);
            co_await std::move(task);
            break;
        }
        case Operation::upgrade: {
            auto task = installer.upgrade(entry, std::move(onOutput), onStatus);
            co_await std::move(task);
            break;
        }
        case Operation::uninstall: {
            auto task = installer.uninstall(entry, std::move(onOutput), onStatus);
            co_await std::move(task);
            break;
        }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Every report the installer made has been applied before the caller looks at the item.
    co_await mainQueueTurn();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SoftwareLibrary::install(QString id, OutputHandler onOutput) {
    return runOperation(Operation::install, std::move(id), std::move(onOutput));
}

QCoro::Task<void> SoftwareLibrary::upgrade(QString id, OutputHandler onOutput) {
    return runOperation(Operation::upgrade, std::move(id), std::move(onOutput));
}

QCoro::Task<void> SoftwareLibrary::uninstall(QString id, OutputHandler onOutput) {
    return runOperation(Operation::uninstall, std::move(id), std::move(onOutput));
}

QCoro::Task<void> SoftwareLibrary::start(QString id, OutputHandler onOutput) {
    using namespace std::chrono_literals;
    const QPointer<SoftwareLibrary> self(this);
    const AISoftwarePtr software = item(id);
    if (!software)
        throw InstallError::noStartCommand();
    const SoftwareCatalogEntry entry = software->entry();
    auto task = m_services.installer.start(entry, std::move(onOutput));
    co_await std::move(task);
    // The start command's outcome is never looked at: the program counts as running.
    // A precise timer: a coarse one may fire up to 5 % early.
    co_await waitFor(2s, Qt::PreciseTimer);
    if (!self)
        co_return;
    software->setStatus(SoftwareStatus::running);
    m_services.store.save(*software);
}

QCoro::Task<std::optional<InstallError>> SoftwareLibrary::stop(QString id, OutputHandler onOutput) {
    using namespace std::chrono_literals;
    const QPointer<SoftwareLibrary> self(this);
    const AISoftwarePtr software = item(id);
    if (!software)
        throw InstallError::noStopCommand();
    SoftwareMonitorService& monitor = m_services.monitor;
    const SoftwareCatalogEntry entry = software->entry();
    qint32 exitCode = 0;
    std::exception_ptr notRun;
    try {
        auto task = m_services.installer.stop(entry, std::move(onOutput));
        exitCode = co_await std::move(task);
    } catch (...) {
        notRun = std::current_exception();
    }
    if (notRun) {
        co_await mainQueueTurn();
        std::rethrow_exception(notRun);
    }
    // Whatever the command says, the program's own check decides. A program takes a moment to
    // end after the signal: it counts as still running only once it has had a few seconds.
    std::optional<bool> running = co_await monitor.isRunning(id);
    for (int retry = 0; running.value_or(false) && retry < stopGraceChecks; ++retry) {
        co_await waitFor(500ms);
        running = co_await monitor.isRunning(id);
    }
    co_await mainQueueTurn();
    if (!self)
        co_return std::nullopt;
    if (running.value_or(false)) {
        software->setStatus(SoftwareStatus::running);
        m_services.store.save(*software);
        co_return InstallError::stillRunning(software->name());
    }
    if (running || exitCode == 0) {
        software->setStatus(SoftwareStatus::stopped);
        m_services.store.save(*software);
        co_return std::nullopt;
    }
    // Nothing can tell whether it ended: the status stays what it was.
    co_return InstallError::stopFailed(exitCode);
}

QCoro::Task<void> SoftwareLibrary::cancel(QString id) {
    const QPointer<SoftwareLibrary> self(this);
    co_await m_services.installer.cancelInstall();
    // Output already reported lands before the caller's next step; the cancelled command's own
    // reports (seen only once its end is noticed) come after it.
    co_await mainQueueTurn();
    if (!self)
        co_return;
    if (const AISoftwarePtr software = item(id)) {
        software->setStatus(SoftwareStatus::notInstalled);
        m_services.store.save(*software);
    }
}

} // namespace kavoro
