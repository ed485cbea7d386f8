#pragma once

#include "models/SoftwareCatalogEntry.h"

#include <QList>
#include <QObject>

#include <memory>

namespace kavoro {

class SoftwareStore;

// The catalog load that is running for one store's list. Every visit of the software page
// starts a load through a new controller; a visit while one is still running joins it
// (it takes the merged catalog and waits for the refresh) rather than running the catalog
// request, the merge and every probe a second time. Main thread only.
class SoftwareListLoad : public QObject {
    Q_OBJECT

public:
    // The load running for `store`, if any.
    static std::shared_ptr<SoftwareListLoad> running(const SoftwareStore& store);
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
    // Ends the load (also when it stopped early): later loads start afresh.
    void finish();

signals:
    // After the merge and after the end.
    void progressed();

private:
    explicit SoftwareListLoad(const SoftwareStore& store);

    const SoftwareStore* m_store;
    QList<SoftwareCatalogEntry> m_catalog;
    bool m_merged = false;
    bool m_finished = false;
};

} // namespace kavoro
