#include "viewmodels/SoftwareListLoad.h"

#include <QHash>

namespace kavoro {

namespace {

QHash<const SoftwareStore*, std::weak_ptr<SoftwareListLoad>>& runningLoads() {
    static QHash<const SoftwareStore*, std::weak_ptr<SoftwareListLoad>> loads;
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

std::shared_ptr<SoftwareListLoad> SoftwareListLoad::begin(const SoftwareStore& store) {
    std::shared_ptr<SoftwareListLoad> load(new SoftwareListLoad(store));
    runningLoads().insert(&store, load);
    return load;
}

void SoftwareListLoad::setMerged(const QList<SoftwareCatalogEntry>& catalog) {
    if (m_merged)
        return;
    m_catalog = catalog;
    m_merged = true;
    emit progressed();
}

void SoftwareListLoad::finish() {
    if (m_finished)
        return;
    m_finished = true;
    auto& loads = runningLoads();
    if (const auto it = loads.find(m_store); it != loads.end() && (it->expired() || it->lock().get() == this))
        loads.erase(it);
    emit progressed();
}

} // namespace kavoro
