#include "services/SoftwareStore.h"

#include "platform/UserDefaults.h"
#include "services/StoredKeys.h"
#include "utilities/Json.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kavoro {

SoftwareStore::SoftwareStore(QSettings* settings) : m_settings(settings) {}

SoftwareStore& SoftwareStore::shared() {
    static SoftwareStore* instance = new SoftwareStore(&UserDefaults::standard());
    return *instance;
}

SoftwareStore::StatusRecord SoftwareStore::recordOf(const AISoftware& software) {
    return software.record();
}

bool SoftwareStore::save(const AISoftware& software) {
    QMap<QString, StatusRecord> records = loadAll();
    records.insert(software.id(), recordOf(software));
    return saveAll(records);
}

bool SoftwareStore::save(const QList<AISoftwarePtr>& items) {
    if (items.isEmpty())
        return true;
    QMap<QString, StatusRecord> records = loadAll();
    for (const AISoftwarePtr& item : items)
        records.insert(item->id(), recordOf(*item));
    return saveAll(records);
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
    const QVariant value = m_settings->value(keys::Defaults::softwareStatus);
    if (!value.isValid()) {
        m_cachedBytes.reset();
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

bool SoftwareStore::saveAll(const QMap<QString, StatusRecord>& records) {
    QJsonObject object;
    for (auto it = records.begin(); it != records.end(); ++it) {
        // A date or count that JSON cannot hold would not read back; keep the old value then.
        const QJsonObject record = it.value().toJson();
        for (const QJsonValue& v : record)
            if (v.isDouble() && !std::isfinite(v.toDouble()))
                return true;
        object.insert(it.key(), record);
    }
    // What could not be read is kept once, beside the value, before the value is replaced:
    // the records it still holds may be recovered by hand.
    if (m_cachedBytes && m_cachedDamaged)
        m_settings->setValue(keys::Defaults::softwareStatusDamagedCopy, m_cachedValue);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    m_settings->setValue(keys::Defaults::softwareStatus, bytes);
    m_settings->sync();
    m_cachedBytes = bytes;
    m_cachedRecords = records;
    m_cachedDamaged = false;
    // A format error stays from reading a damaged file; only a failed write is a failure.
    return m_settings->status() != QSettings::AccessError;
}

} // namespace kavoro
