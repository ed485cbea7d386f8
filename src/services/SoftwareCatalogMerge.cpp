#include "services/SoftwareCatalogMerge.h"

#include <QHash>

namespace kavoro {

namespace {

// A busy status read back from the store was left by a run that ended in the middle of the
// operation; nothing owns it any more. The item starts from where the operation began and
// the launch's detection decides the rest.
SoftwareStatus restoredStatus(SoftwareStatus stored) {
    switch (stored) {
    case SoftwareStatus::installing:
        return SoftwareStatus::notInstalled;
    case SoftwareStatus::uninstalling:
    case SoftwareStatus::upgrading:
        return SoftwareStatus::installed;
    default:
        return stored;
    }
}

} // namespace

void SoftwareCatalogMerge::apply(QList<AISoftwarePtr>& list, const QList<SoftwareCatalogEntry>& catalog,
                                 const QMap<QString, SoftwareStatusRecord>& records,
                                 const QHash<QString, AISoftwarePtr>& prepared) {
    // The first item of each id is the one an entry refreshes; `listed` tells whether the
    // catalog still has its id.
    struct Slot {
        AISoftwarePtr item;
        bool listed = false;
    };
    QHash<QString, Slot> byId;
    byId.reserve(list.size() + catalog.size());
    for (const AISoftwarePtr& item : list)
        if (!byId.contains(item->id()))
            byId.insert(item->id(), Slot{item, false});
    const qsizetype knownIds = byId.size();
    qsizetype listedKnownIds = 0;
    for (const SoftwareCatalogEntry& entry : catalog) {
        if (const auto known = byId.find(entry.id); known != byId.end()) {
            if (!known->listed && known->item) {
                known->listed = true;
                ++listedKnownIds;
            }
            known->item->setEntry(entry);
            continue;
        }
        AISoftwarePtr item = prepared.value(entry.id);
        if (!item)
            item = makeItem(entry, records.value(entry.id));
        // Not counted as known: a later entry of the same id only refreshes it.
        byId.insert(entry.id, Slot{item, true});
        list.append(std::move(item));
    }
    // Items leave only when the catalog lacks an id the list had.
    if (listedKnownIds < knownIds)
        list.removeIf([&](const AISoftwarePtr& item) { return !byId.value(item->id()).listed; });
}

AISoftwarePtr SoftwareCatalogMerge::makeItem(const SoftwareCatalogEntry& entry, SoftwareStatusRecord record) {
    record.status = restoredStatus(record.status);
    return std::make_shared<AISoftware>(entry, std::move(record));
}

} // namespace kavoro
