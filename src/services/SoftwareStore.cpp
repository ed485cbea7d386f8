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
#include <utility>

namespace kavoro {

namespace {

const QString keyStatus = QStringLiteral("status");
const QString keyVersion = QStringLiteral("version");
const QString keyInstalledAt = QStringLiteral("installedAt");
const QString keyLastUsedAt = QStringLiteral("lastUsedAt");
const QString keyTokens = QStringLiteral("tokenConsumedToday");

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceDateMs = 978307200000LL;

} // namespace

double SoftwareStore::secondsSinceReferenceDate(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
}

std::optional<QDateTime> SoftwareStore::dateFromReferenceSeconds(double seconds) {
    // Far inside what milliseconds in 64 bits can hold, so the sum below cannot overflow.
    constexpr double limit = 1e14;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceDateMs + qint64(std::llround(seconds * 1000.0)),
                                          QTimeZone::utc());
}

SoftwareStore::StatusRecord SoftwareStore::StatusRecord::fromJson(const QJsonValue& value) {
    const QJsonObject o = json::asObject(value);
    StatusRecord r;
    r.status = json::required<SoftwareStatus>(o, keyStatus);
    r.version = json::required<QString>(o, keyVersion);
    if (const auto s = json::optional<double>(o, keyInstalledAt))
        r.installedAt = dateFromReferenceSeconds(*s);
    if (const auto s = json::optional<double>(o, keyLastUsedAt))
        r.lastUsedAt = dateFromReferenceSeconds(*s);
    // An unrepresentable date reads as none; the record itself stays.
    r.tokenConsumedToday = json::required<qint64>(o, keyTokens);
    return r;
}

QJsonObject SoftwareStore::StatusRecord::toJson() const {
    QJsonObject o{{keyStatus, rawValue(status)}, {keyVersion, version}};
    if (installedAt)
        o.insert(keyInstalledAt, secondsSinceReferenceDate(*installedAt));
    if (lastUsedAt)
        o.insert(keyLastUsedAt, secondsSinceReferenceDate(*lastUsedAt));
    o.insert(keyTokens, tokenConsumedToday);
    return o;
}

SoftwareStore::SoftwareStore(QSettings* settings, QObject* parent)
    : QObject(parent), m_settings(settings),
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
    StatusRecord record;
    record.status = software.status();
    record.version = software.version();
    record.installedAt = software.installedAt();
    record.lastUsedAt = software.lastUsedAt();
    record.tokenConsumedToday = software.tokenConsumedToday();
    return record;
}

void SoftwareStore::save(const AISoftware& software) {
    // Brings the cached records up to what is stored; they are changed in place, so a save
    // copies nothing while no write holds them.
    loadAll();
    m_cachedRecords.insert(software.id(), recordOf(software));
    queueWrite();
}

void SoftwareStore::save(const QList<AISoftwarePtr>& items) {
    if (items.isEmpty())
        return;
    loadAll();
    for (const AISoftwarePtr& item : items)
        m_cachedRecords.insert(item->id(), recordOf(*item));
    queueWrite();
}

bool SoftwareStore::flush() {
    m_writer->waitUntilIdle();
    takeWriteOutcomes();
    return !std::exchange(m_failedSinceFlush, false);
}

namespace {

// The stored form of the records; nothing when one holds a date or count that JSON cannot
// hold, as it would not read back: the old value stays then.
std::optional<QByteArray> encodeRecords(const QMap<QString, SoftwareStore::StatusRecord>& records) {
    QJsonObject object;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const QJsonObject record = it.value().toJson();
        for (const QJsonValue& v : record)
            if (v.isDouble() && !std::isfinite(v.toDouble()))
                return std::nullopt;
        object.insert(it.key(), record);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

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
    m_cachedDamaged = !whole && !bytes.isEmpty();
    m_cachedValue = value;
    return records;
}

void SoftwareStore::queueWrite() {
    SettingsValueWriter::Write write;
    // What could not be read is kept once, beside the value, before the value is replaced:
    // the records it still holds may be recovered by hand.
    if (m_cachedBytes && m_cachedDamaged)
        write.alsoSet.insert(QString(keys::Defaults::softwareStatusDamagedCopy), m_cachedValue);
    m_cachedDamaged = false;
    write.encode = [records = m_cachedRecords] { return encodeRecords(records); };
    m_writer->write(std::move(write));
}

void SoftwareStore::takeWriteOutcomes() {
    bool failed = false;
    for (const SettingsValueWriter::Outcome& outcome : m_writer->takeOutcomes()) {
        switch (outcome.kind) {
        case SettingsValueWriter::Outcome::Kind::failed:
            failed = true;
            // The defaults of this process hold the value all the same.
            [[fallthrough]];
        case SettingsValueWriter::Outcome::Kind::written:
            m_cachedBytes = outcome.bytes;
            break;
        case SettingsValueWriter::Outcome::Kind::unchanged:
            // The cached records hold what was not written; the next load reads the stored ones.
            m_cachedBytes.reset();
            break;
        }
    }
    if (!failed)
        return;
    m_failedSinceFlush = true;
    emit writeFailed();
}

} // namespace kavoro
