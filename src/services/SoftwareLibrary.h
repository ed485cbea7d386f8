#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareCatalogEntry.h"
#include "models/SoftwareStatus.h"
#include "services/InstallError.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kavoro {

class ResourceLocator;
class SoftwareDetectionService;
class SoftwareInstallService;
class SoftwareMonitorService;
class SoftwareStore;

// The software of this run: the catalog in use, the one list of items made from it, and every
// operation on them. It loads the catalog (service, resource file, built-in list), merges it into
// the list, refreshes statuses and versions, and runs install, upgrade, uninstall, start, stop
// and cancel for an item named by its id, storing each status the item takes.
//
// Main thread only. Items notify their own status, version and install date, so a list model
// redraws one row; `listReplaced` tells of a merge.
class SoftwareLibrary : public QObject {
    Q_OBJECT

public:
    using OutputHandler = std::function<void(const QString& text)>;

    // Everything the library works with; sharedServices() gives the process-wide ones.
    struct Services {
        SoftwareDetectionService& detection;
        SoftwareInstallService& installer;
        SoftwareMonitorService& monitor;
        SoftwareStore& store;
        const ResourceLocator& resources;
        // The server catalog: a non-empty list, or nothing.
        std::function<QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>>()> loadServerCatalog;
    };

    static Services sharedServices();
    static SoftwareLibrary& shared();

    explicit SoftwareLibrary(Services services, QObject* parent = nullptr);
    ~SoftwareLibrary() override;

    const QList<AISoftwarePtr>& items() const { return m_items; }
    const QList<SoftwareCatalogEntry>& catalog() const { return m_catalog; }
    // The item of `id`, if the catalog lists it.
    AISoftwarePtr item(const QString& id) const { return m_byId.value(id); }
    bool isLoading() const { return m_loading; }

    // The catalog load, the merge and the status and version refresh. One load runs at a time:
    // a call while one runs waits for it. A load for another page (the dashboard at launch)
    // also serves the next load() after it, unless a load() has joined it already, so both
    // pages share one catalog request and one detection.
    QCoro::Task<void> load();
    QCoro::Task<void> loadForAnotherPage();
    QCoro::Task<void> detectAllStatus();
    QCoro::Task<void> detectLocalVersions();
    // Brings the list in line with `catalog` at once, without a refresh: known ids keep their
    // items, new ones start from their stored records.
    void mergeCatalog(QList<SoftwareCatalogEntry> catalog);

    // Throw InstallError or ShellLaunchError as the installer does; an id the library does
    // not know has no command. Every status report has been applied when they return.
    QCoro::Task<void> install(QString id, OutputHandler onOutput);
    QCoro::Task<void> upgrade(QString id, OutputHandler onOutput);
    QCoro::Task<void> uninstall(QString id, OutputHandler onOutput);
    // Starts the command; the program counts as running two seconds later, whatever it did.
    QCoro::Task<void> start(QString id, OutputHandler onOutput);
    // Runs the stop command, then the program's own process check decides its status, with a
    // few seconds' grace to end. Throws when the command could not run; gives the failure when
    // the program still runs or nothing can tell whether it ended.
    QCoro::Task<std::optional<InstallError>> stop(QString id, OutputHandler onOutput);
    // Ends the running command; the item counts as not installed.
    QCoro::Task<void> cancel(QString id);

signals:
    // After a merge has replaced the list's contents.
    void listReplaced();
    // After an operation's status report has been applied to the item and stored.
    void itemChanged(const QString& id);
    // A status could not be written to the user defaults; it lives in memory only.
    void statusNotSaved();
    void loadEnded();

private:
    enum class Operation { install, upgrade, uninstall };

    QCoro::Task<void> runLoad(bool forAnotherPage);
    // The items of the ids of `catalog` the list does not hold yet, made a slice per turn of the
    // event loop.
    QCoro::Task<QHash<QString, AISoftwarePtr>> prepareItems(QList<SoftwareCatalogEntry> catalog);
    void publish(QList<SoftwareCatalogEntry> catalog, const QHash<QString, AISoftwarePtr>& prepared);
    QCoro::Task<void> runOperation(Operation operation, QString id, OutputHandler onOutput);
    std::function<void(SoftwareStatus)> statusHandler(AISoftwarePtr software, Operation operation);
    QList<SoftwareCatalogEntry> dependencyEntries(const SoftwareCatalogEntry& entry) const;

    Services m_services;
    QList<SoftwareCatalogEntry> m_catalog;
    QList<AISoftwarePtr> m_items;
    QHash<QString, AISoftwarePtr> m_byId;
    bool m_loading = false;
    // The running load was for another page and no load() has joined it.
    bool m_loadForAnotherPage = false;
    // An ended load for another page that the next load() takes instead of loading again.
    bool m_loadKept = false;
};

} // namespace kavoro
