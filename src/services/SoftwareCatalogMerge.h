#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareCatalogEntry.h"
#include "models/SoftwareStatusRecord.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace kavoro {

// Brings the run's list of items in line with a catalog: a known id keeps its object and takes
// the new entry (status, version and dates stay), a new id becomes an item that
// starts from its stored record (or the defaults; a busy status left by an earlier run is not
// restored as busy), and an id the catalog no longer lists
// leaves the list. Items are found by id, so the cost grows with the catalog, not its square.
class SoftwareCatalogMerge {
public:
    // A new id takes its item from `prepared` when it is there (made in advance by makeItem).
    static void apply(QList<AISoftwarePtr>& list, const QList<SoftwareCatalogEntry>& catalog,
                      const QMap<QString, SoftwareStatusRecord>& records,
                      const QHash<QString, AISoftwarePtr>& prepared = {});

    static AISoftwarePtr makeItem(const SoftwareCatalogEntry& entry, SoftwareStatusRecord record);
};

} // namespace kavoro
