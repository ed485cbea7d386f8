#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareStatusRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

class QSettings;

namespace kavoro {

// Each program's persisted status record in the user defaults (`keys::Defaults::softwareStatus`: UTF-8 JSON
// bytes, an object of id -> record). Main thread only; `save` has no suspension point, so saves never
// interleave.
//
// The decoded records are kept beside the bytes they came from and decoded again only when the
// stored bytes differ (another writer), so a load reads and a batch writes the map once.
class SoftwareStore {
public:
    using StatusRecord = SoftwareStatusRecord;

    // `settings` must outlive the store.
    explicit SoftwareStore(QSettings* settings);

    static SoftwareStore& shared();

    // Rewrites the item's record with its current values; other records stay. False when the
    // defaults could not be written (a full disk, a file that cannot be replaced): the values
    // then live only in memory and the next launch reads the old ones.
    bool save(const AISoftware& software);
    // The same for every item given, written (and synced) once.
    bool save(const QList<AISoftwarePtr>& items);

    // Every stored record that decodes. A damaged value loses only what cannot be read: a
    // record that does not decode, or what follows the place where a value is cut short. The
    // damaged value itself is kept beside it when it is first replaced.
    QMap<QString, StatusRecord> loadAll() const;

    static StatusRecord recordOf(const AISoftware& software);

private:
    bool saveAll(const QMap<QString, StatusRecord>& records);

    QSettings* m_settings;
    // The last bytes read or written under the key, and their records.
    mutable std::optional<QByteArray> m_cachedBytes;
    mutable QMap<QString, StatusRecord> m_cachedRecords;
    // Whether the value read last lost anything in decoding, and that value as stored.
    mutable bool m_cachedDamaged = false;
    mutable QVariant m_cachedValue;
};

} // namespace kavoro
