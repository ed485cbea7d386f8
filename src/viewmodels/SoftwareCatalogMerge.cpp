/*
 * Brings the item list in line with a catalogue. Known items are refreshed in place, so whoever
 * holds their pointers sees the new values; unknown entries become new items with the state saved
 * for them; items the catalogue does not list are dropped. Saved records are read only for new
 * items, and an existing item keeps its own status.
 */
#include "viewmodels/SoftwareCatalogMerge.h"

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

// Existing items keep their order and new ones follow in catalogue order. Example: a list of A, B
// and a catalogue of B, C, C refreshes B, appends C, refreshes C from its second entry and drops
// A, which leaves B, C.
void SoftwareCatalogMerge::apply(QList<AISoftwarePtr>& list, const QList<SoftwareCatalogEntry>& catalog,
                                 const QMap<QString, SoftwareStore::StatusRecord>& records) {
    // The first item of each id is the one an entry refreshes.
    QHash<QString, AISoftwarePtr> byId;
    byId.reserve(list.size() + catalog.size());
    for (const AISoftwarePtr& item : list)
        if (!byId.contains(item->id()))
            byId.insert(item->id(), item);
    for (const SoftwareCatalogEntry& entry : catalog) {
        if (const auto known = byId.constFind(entry.id); known != byId.constEnd()) {
            refreshFromEntry(**known, entry);
            continue;
        }
        // An id without a saved record starts from a default StatusRecord.
        AISoftwarePtr item = makeItem(entry, records.value(entry.id, SoftwareStore::StatusRecord{}));
        // Entered into the map first: the append moves the pointer away, and a later entry with
        // the same id must find this item.
        byId.insert(entry.id, item);
        list.append(std::move(item));
    }
    QSet<QString> ids;
    ids.reserve(catalog.size());
    for (const SoftwareCatalogEntry& entry : catalog)
        ids.insert(entry.id);
    // Decided by id against the whole catalogue, so an empty catalogue empties the list.
    list.removeIf([&](const AISoftwarePtr& item) { return !ids.contains(item->id()); });
}

// Copies only what the catalogue provides. Status, local version, dates and token use stay as they
// are, and entry.version goes to the latest version, not the installed one.
void SoftwareCatalogMerge::refreshFromEntry(AISoftware& item, const SoftwareCatalogEntry& entry) {
    item.setName(entry.name);
    item.setSoftwareDescription(entry.description);
    item.setCategory(entry.category);
    item.setIconName(entry.iconName);
    item.setIconURL(entry.iconURL);
    item.setInstallCommand(entry.installCommand);
    item.setUninstallCommand(entry.uninstallCommand);
    item.setStartCommand(entry.startCommand);
    item.setStopCommand(entry.stopCommand);
    item.setDetectCommand(entry.detectCommand);
    item.setConfigCommand(entry.configCommand);
    item.setLatestVersion(entry.version);
    item.setUpgradeCommand(entry.upgradeCommand);
    item.setHomepageURL(entry.homepageURL);
    item.setDependencies(entry.dependencies);
}

AISoftwarePtr SoftwareCatalogMerge::makeItem(const SoftwareCatalogEntry& entry,
                                             const SoftwareStore::StatusRecord& record) {
    AISoftware::Fields f;
    f.id = entry.id;
    f.name = entry.name;
    f.softwareDescription = entry.description;
    f.category = entry.category;
    f.version = record.version;
    f.iconName = entry.iconName;
    f.iconURL = entry.iconURL;
    f.status = restoredStatus(record.status);
    f.installCommand = entry.installCommand;
    f.uninstallCommand = entry.uninstallCommand;
    f.startCommand = entry.startCommand;
    f.stopCommand = entry.stopCommand;
    f.detectCommand = entry.detectCommand;
    f.configCommand = entry.configCommand;
    f.latestVersion = entry.version;
    f.upgradeCommand = entry.upgradeCommand;
    f.homepageURL = entry.homepageURL;
    f.dependencies = entry.dependencies;
    f.installedAt = record.installedAt;
    f.lastUsedAt = record.lastUsedAt;
    f.tokenConsumedToday = record.tokenConsumedToday;
    return std::make_shared<AISoftware>(std::move(f));
}

} // namespace kavoro
