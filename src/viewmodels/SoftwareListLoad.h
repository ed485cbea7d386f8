#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareCatalogEntry.h"

#include <QList>
#include <QObject>

#include <memory>

namespace kavoro {

class SoftwareStore;

// The catalog load that is running for one store's list. Every visit of the software page
// starts a load through a new controller; a visit while one is still running joins it
// (it takes the merged catalog and waits for the refresh) rather than running the catalog
// request, the merge and every probe a second time. The load another page runs at launch (the
// dashboard) is also kept after its end for the next visit, so one load and one detection
// serve both pages. Main thread only.
class SoftwareListLoad : public QObject, public std::enable_shared_from_this<SoftwareListLoad> {
    Q_OBJECT

public:
    // The load running for `store`, if any.
    static std::shared_ptr<SoftwareListLoad> running(const SoftwareStore& store);
    // The load a new visit joins: the running one, or else an ended one kept for it while the
    // store still holds the list it published. A kept load is taken once.
    static std::shared_ptr<SoftwareListLoad> joinable(const SoftwareStore& store);
    // Registers a new load for `store`; it stays the running one until finish() or its end.
    static std::shared_ptr<SoftwareListLoad> begin(const SoftwareStore& store);

    ~SoftwareListLoad() override;

    // The load's owner: finishes the load when it goes, however the loading code is left.
    class Running {
    public:
        explicit Running(std::shared_ptr<SoftwareListLoad> load) : m_load(std::move(load)) {}
        ~Running() { m_load->finish(); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        SoftwareListLoad* operator->() const { return m_load.get(); }

    private:
        std::shared_ptr<SoftwareListLoad> m_load;
    };

    bool isMerged() const { return m_merged; }
    bool isFinished() const { return m_finished; }
    // The catalog in use, once merged.
    const QList<SoftwareCatalogEntry>& catalog() const { return m_catalog; }

    void setMerged(const QList<SoftwareCatalogEntry>& catalog);
    // Keeps the load, once ended after its merge, for the next visit that no visit has joined.
    void keepForNextVisit() { m_keep = true; }
    // Ends the load (also when it stopped early): later loads start afresh.
    void finish();

signals:
    // After the merge and after the end.
    void progressed();

private:
    explicit SoftwareListLoad(const SoftwareStore& store);

    const SoftwareStore* m_store;
    QList<SoftwareCatalogEntry> m_catalog;
    // The store's list as the merge published it.
    QList<AISoftwarePtr> m_items;
    bool m_merged = false;
    bool m_finished = false;
    bool m_keep = false;
};

} // namespace kavoro
