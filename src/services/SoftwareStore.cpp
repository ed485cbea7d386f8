#include "services/SoftwareStore.h"

#include "platform/UserDefaults.h"
#include "services/StoredKeys.h"
#include "utilities/Json.h"
#include "utilities/SettingsValueWriter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace kavoro {

SoftwareStore::SoftwareStore(QSettings* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_writerRecords(std::make_shared<WriterRecords>()),
      m_writer(std::make_unique<SettingsValueWriter>(
          settings->fileName(), settings->format(), QString(keys::Defaults::softwareStatus), [this] {
              QMetaObject::invokeMethod(this, &SoftwareStore::takeWriteOutcomes, Qt::QueuedConnection);
          })) {
    // The shared store is never destroyed: what is queued is written before the app ends.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SoftwareStore::flush);
}

SoftwareStore::~SoftwareStore() {
    flush();
}

SoftwareStore& SoftwareStore::shared() {
    static SoftwareStore* instance = new SoftwareStore(&UserDefaults::standard());
    return *instance;
}

SoftwareStore::StatusRecord SoftwareStore::recordOf(const AISoftware& software) {
    return software.record();
}

namespace {

// The stored form of the records.
QByteArray encodeRecords(const QMap<QString, SoftwareStore::StatusRecord>& records) {
    QJsonObject object;
    for (auto it = records.begin(); it != records.end(); ++it)
        object.insert(it.key(), it.value().toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Whether JSON can hold the record's dates (its count is an integer): one it cannot would not
// read back.
bool fitsJson(const SoftwareStore::StatusRecord& record) {
    const auto fits = [](const std::optional<QDateTime>& date) {
        return !date || std::isfinite(SoftwareStatusRecord::secondsSinceReferenceDate(*date));
    };
    return fits(record.installedAt) && fits(record.lastUsedAt);
}

} // namespace

// What the writer thread writes: the records of its last write, and what the main thread changed
// since. A save hands over only the records it changed, so neither thread copies the whole map;
// after the stored value has been read anew the whole map is handed over once.
struct SoftwareStore::WriterRecords {
    using Changes = QList<std::pair<QString, StatusRecord>>;

    std::mutex mutex;
    std::optional<QMap<QString, StatusRecord>> all;
    Changes changes;
    // The writer thread's own.
    QMap<QString, StatusRecord> written;

    void replaceAll(const QMap<QString, StatusRecord>& records) {
        const std::lock_guard lock(mutex);
        all = records;
        changes.clear();
    }

    void add(Changes more) {
        const std::lock_guard lock(mutex);
        if (changes.isEmpty())
            changes = std::move(more);
        else
            changes.append(more);
    }

    // On the writer thread.
    QByteArray encode() {
        std::optional<QMap<QString, StatusRecord>> replacing;
        Changes changed;
        {
            const std::lock_guard lock(mutex);
            replacing = std::exchange(all, std::nullopt);
            changed = std::exchange(changes, {});
        }
        if (replacing) {
            written = std::move(*replacing);
            // The copy is made here rather than by the main thread's next change.
            written.detach();
        }
        for (const auto& [id, record] : changed)
            written.insert(id, record);
        return encodeRecords(written);
    }
};

void SoftwareStore::save(const AISoftware& software) {
    const StatusRecord record = recordOf(software);
    // A date or count that JSON cannot hold would not read back; the old value stays then.
    if (!fitsJson(record))
        return;
    // Brings the cached records up to what is stored; they are changed in place.
    loadAll();
    m_cachedRecords.insert(software.id(), record);
    queueWrite({{software.id(), record}});
}

void SoftwareStore::save(const QList<AISoftwarePtr>& items) {
    if (items.isEmpty())
        return;
    WriterRecords::Changes changes;
    changes.reserve(items.size());
    for (const AISoftwarePtr& item : items) {
        changes.append({item->id(), recordOf(*item)});
        if (!fitsJson(changes.last().second))
            return;
    }
    loadAll();
    for (const auto& [id, record] : changes)
        m_cachedRecords.insert(id, record);
    queueWrite(std::move(changes));
}

bool SoftwareStore::flush() {
    m_writer->waitUntilIdle();
    takeWriteOutcomes();
    return !std::exchange(m_failedSinceFlush, false);
}

namespace {

// The records of a stored object; one that does not decode is left out.
bool decodeRecords(const QJsonObject& object, QMap<QString, SoftwareStore::StatusRecord>& records) {
    bool whole = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        try {
            records.insert(it.key(), SoftwareStore::StatusRecord::fromJson(it.value()));
        } catch (const json::DecodeError&) {
            whole = false;
        }
    }
    return whole;
}

// A value cut short (a write that never finished) still holds every record before the cut:
// records are flat objects, so each "}," ends one, and the object is closed after the last
// one that is whole. Only the last few ends are tried, so a long damaged value costs a few
// parses at most.
std::optional<QJsonObject> salvageObject(const QByteArray& bytes, qsizetype errorOffset) {
    constexpr int attempts = 8;
    qsizetype end = std::min(errorOffset, bytes.size());
    for (int i = 0; i < attempts; ++i) {
        end = bytes.lastIndexOf("},", end - 1);
        if (end < 0)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes.left(end + 1) + '}', &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object();
    }
    return std::nullopt;
}

} // namespace

QMap<QString, SoftwareStore::StatusRecord> SoftwareStore::loadAll() const {
    // Not in the defaults yet, or not known to be: the queued records are the newest.
    if (m_writer->isBusy())
        return m_cachedRecords;
    const QVariant value = m_settings->value(keys::Defaults::softwareStatus);
    if (!value.isValid()) {
        m_cachedBytes.reset();
        m_cachedRecords.clear();
        m_writerHasCachedRecords = false;
        m_cachedDamaged = false;
        return {};
    }
    // Written as bytes. Text is what a hand-edited file reads back as, and what a file cut
    // short in the middle of the value does: the bytes' marker is then read as text.
    const bool isText = value.typeId() == QMetaType::QString;
    QByteArray bytes = isText ? value.toString().toUtf8() : value.toByteArray();
    if (isText && bytes.startsWith("@ByteArray(")) {
        bytes.remove(0, qsizetype(sizeof("@ByteArray(") - 1));
        if (bytes.endsWith(')'))
            bytes.chop(1);
    }
    if (m_cachedBytes && *m_cachedBytes == bytes)
        return m_cachedRecords;
    QMap<QString, StatusRecord> records;
    bool whole = false;
    if (value.typeId() == QMetaType::QByteArray || isText) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            whole = decodeRecords(document.object(), records);
        else if (error.error != QJsonParseError::NoError)
            if (const auto salvaged = salvageObject(bytes, error.offset))
                decodeRecords(*salvaged, records);
    }
    m_cachedBytes = bytes;
    m_cachedRecords = records;
    m_writerHasCachedRecords = false;
    m_cachedDamaged = !whole && !bytes.isEmpty();
    m_cachedValue = value;
    return records;
}

void SoftwareStore::queueWrite(QList<std::pair<QString, StatusRecord>> changes) {
    if (m_writerHasCachedRecords) {
        m_writerRecords->add(std::move(changes));
    } else {
        m_writerRecords->replaceAll(m_cachedRecords);
        m_writerHasCachedRecords = true;
    }
    SettingsValueWriter::Write write;
    // What could not be read is kept once, beside the value, before the value is replaced:
    // the records it still holds may be recovered by hand.
    if (m_cachedBytes && m_cachedDamaged)
        write.alsoSet.insert(QString(keys::Defaults::softwareStatusDamagedCopy), m_cachedValue);
    m_cachedDamaged = false;
    write.encode = [records = m_writerRecords] { return records->encode(); };
    m_writer->write(std::move(write));
}

void SoftwareStore::takeWriteOutcomes() {
    bool failed = false;
    for (const SettingsValueWriter::Outcome& outcome : m_writer->takeOutcomes()) {
        // A failed write leaves the value in the defaults of this process all the same.
        m_cachedBytes = outcome.bytes;
        failed = failed || outcome.failed;
    }
    if (!failed)
        return;
    m_failedSinceFlush = true;
    emit writeFailed();
}

} // namespace kavoro
