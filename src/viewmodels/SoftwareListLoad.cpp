/*
 * Lets visits that overlap share one catalog load per store, through two static tables keyed by
 * the store's address: a weak one for running loads and an owning one for ended loads kept for the
 * next visit. begin() registers a load, setMerged() records the catalog and the resulting list,
 * and finish() takes the load out of the first table and may put it into the second.
 */
#include "viewmodels/SoftwareListLoad.h"

#include "services/SoftwareStore.h"

#include <QHash>

namespace kavoro {

namespace {

QHash<const SoftwareStore*, std::weak_ptr<SoftwareListLoad>>& runningLoads() {
    static QHash<const SoftwareStore*, std::weak_ptr<SoftwareListLoad>> loads;
    return loads;
}

QHash<const SoftwareStore*, std::shared_ptr<SoftwareListLoad>>& keptLoads() {
    static QHash<const SoftwareStore*, std::shared_ptr<SoftwareListLoad>> loads;
    return loads;
}

} // namespace

SoftwareListLoad::SoftwareListLoad(const SoftwareStore& store) : m_store(&store) {}

SoftwareListLoad::~SoftwareListLoad() {
    finish();
}

std::shared_ptr<SoftwareListLoad> SoftwareListLoad::running(const SoftwareStore& store) {
    const auto load = runningLoads().value(&store).lock();
    return load && !load->m_finished ? load : nullptr;
}

std::shared_ptr<SoftwareListLoad> SoftwareListLoad::joinable(const SoftwareStore& store) {
    if (const auto load = running(store)) {
        // Joined while it runs: it has served a visit.
        load->m_keep = false;
        keptLoads().remove(&store);
        return load;
    }
    // take() removes the entry even if the comparison below then rejects it, so a stale load is
    // not offered twice.
    const auto kept = keptLoads().take(&store);
    // A store made anew at the same address, or a list replaced since, is not what it loaded.
    return kept && kept->m_items == store.softwareList() ? kept : nullptr;
}

std::shared_ptr<SoftwareListLoad> SoftwareListLoad::begin(const SoftwareStore& store) {
    keptLoads().remove(&store);
    std::shared_ptr<SoftwareListLoad> load(new SoftwareListLoad(store));
    runningLoads().insert(&store, load);
    return load;
}

void SoftwareListLoad::setMerged(const QList<SoftwareCatalogEntry>& catalog) {
    if (m_merged)
        return;
    m_catalog = catalog;
    // The store must already hold the merged list here, since joinable() later compares the
    // store's list with this copy.
    m_items = m_store->softwareList();
    m_merged = true;
    emit progressed();
}

void SoftwareListLoad::finish() {
    if (m_finished)
        return;
    m_finished = true;
    auto& loads = runningLoads();
    // A later begin() for the same store may have replaced the entry; a live load other than this
    // one stays registered.
    if (const auto it = loads.find(m_store); it != loads.end() && (it->expired() || it->lock().get() == this))
        loads.erase(it);
    // Not while it is destroyed: then nothing holds it any more.
    if (m_keep && m_merged)
        if (auto self = weak_from_this().lock())
            keptLoads().insert(m_store, std::move(self));
    emit progressed();
}

} // namespace kavoro
