#include "services/SoftwareCatalogMerge.h"

#include <QHash>
#include <QSet>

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
    // The first item of each id is the one an entry refreshes.
    QHash<QString, AISoftwarePtr> byId;
    byId.reserve(list.size() + catalog.size());
    for (const AISoftwarePtr& item : list)
        if (!byId.contains(item->id()))
            byId.insert(item->id(), item);
    for (const SoftwareCatalogEntry& entry : catalog) {
        if (const auto known = byId.constFind(entry.id); known != byId.constEnd()) {
            (*known)->setEntry(entry);
            continue;
        }
        AISoftwarePtr item = prepared.value(entry.id);
        if (!item)
            item = makeItem(entry, records.value(entry.id));
        byId.insert(entry.id, item);
        list.append(std::move(item));
    }
    QSet<QString> ids;
    ids.reserve(catalog.size());
    for (const SoftwareCatalogEntry& entry : catalog)
        ids.insert(entry.id);
    list.removeIf([&](const AISoftwarePtr& item) { return !ids.contains(item->id()); });
}

AISoftwarePtr SoftwareCatalogMerge::makeItem(const SoftwareCatalogEntry& entry, SoftwareStatusRecord record) {
    record.status = restoredStatus(record.status);
    return std::make_shared<AISoftware>(entry, std::move(record));
}

} // namespace kavoro
