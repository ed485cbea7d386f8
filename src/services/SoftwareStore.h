#pragma once

#include "models/AISoftware.h"
#include "models/SoftwareStatusRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace kavoro {

class SettingsValueWriter;

// Each program's persisted status record in the user defaults (`keys::Defaults::softwareStatus`: UTF-8 JSON
// bytes, an object of id -> record). Main thread only; `save` has no suspension point, so saves never
// interleave.
//
// The decoded records are kept beside the bytes they came from and decoded again only when the
// stored bytes differ (another writer), so a load reads and a batch writes the map once. A save
// changes those records in place and hands the changed ones to a writer thread, which encodes
// the whole map, writes and syncs the defaults; saves made while a write is under way are
// written together after it.
class SoftwareStore : public QObject {
    Q_OBJECT
public:
    using StatusRecord = SoftwareStatusRecord;

    // `settings` must outlive the store. Queued writes reach the file before the application's
    // event loop ends, and before the store goes.
    explicit SoftwareStore(QSettings* settings, QObject* parent = nullptr);
    ~SoftwareStore() override;

    static SoftwareStore& shared();

    // Rewrites the item's record with its current values; other records stay. `loadAll` sees
    // it at once, the defaults file a moment later. When the file cannot be written (a full
    // disk, a file that cannot be replaced) `writeFailed` says so: the values then live only in
    // memory and the next launch reads the old ones.
    void save(const AISoftware& software);
    // The same for every item given, written (and synced) once.
    void save(const QList<AISoftwarePtr>& items);

    // Blocks until every queued write is in the file; false when one since the last flush
    // failed.
    bool flush();

    // Every stored record that decodes. A damaged value loses only what cannot be read: a
    // record that does not decode, or what follows the place where a value is cut short. The
    // damaged value itself is kept beside it when it is first replaced.
    QMap<QString, StatusRecord> loadAll() const;

    static StatusRecord recordOf(const AISoftware& software);

signals:
    // On the main thread, after a queued write could not be stored.
    void writeFailed();

private:
    struct WriterRecords;

    void queueWrite(QList<std::pair<QString, StatusRecord>> changes);
    void takeWriteOutcomes();

    QSettings* m_settings;
    std::shared_ptr<WriterRecords> m_writerRecords;
    std::unique_ptr<SettingsValueWriter> m_writer;
    bool m_failedSinceFlush = false;
    // The last bytes read or written under the key, and their records; while writes are queued,
    // the records they hold.
    mutable std::optional<QByteArray> m_cachedBytes;
    mutable QMap<QString, StatusRecord> m_cachedRecords;
    // Whether the writer thread holds the cached records, so that a save hands it only changes.
    mutable bool m_writerHasCachedRecords = false;
    // Whether the value read last lost anything in decoding, and that value as stored.
    mutable bool m_cachedDamaged = false;
    mutable QVariant m_cachedValue;
};

} // namespace kavoro
