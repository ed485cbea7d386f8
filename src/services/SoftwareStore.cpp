#include "services/SoftwareStore.h"

#include "platform/UserDefaults.h"
#include "utilities/Json.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>

#include <cmath>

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

SoftwareStore::SoftwareStore(QSettings* settings) : m_settings(settings) {}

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
    QMap<QString, StatusRecord> records = loadAll();
    records.insert(software.id(), recordOf(software));
    saveAll(records);
}

void SoftwareStore::save(const QList<AISoftwarePtr>& items) {
    if (items.isEmpty())
        return;
    QMap<QString, StatusRecord> records = loadAll();
    for (const AISoftwarePtr& item : items)
        records.insert(item->id(), recordOf(*item));
    saveAll(records);
}

QMap<QString, SoftwareStore::StatusRecord> SoftwareStore::loadAll() const {
    const QVariant value = m_settings->value(QString::fromLatin1(defaultsKey));
    if (value.typeId() != QMetaType::QByteArray) {
        m_cachedBytes.reset();
        return {};
    }
    const QByteArray bytes = value.toByteArray();
    if (m_cachedBytes && *m_cachedBytes == bytes)
        return m_cachedRecords;
    QMap<QString, StatusRecord> records;
    try {
        const QJsonObject object = json::asObject(json::parse(bytes));
        for (auto it = object.begin(); it != object.end(); ++it)
            records.insert(it.key(), StatusRecord::fromJson(it.value()));
    } catch (const json::DecodeError&) {
        records.clear();
    }
    m_cachedBytes = bytes;
    m_cachedRecords = records;
    return records;
}

void SoftwareStore::saveAll(const QMap<QString, StatusRecord>& records) {
    QJsonObject object;
    for (auto it = records.begin(); it != records.end(); ++it) {
        // A date or count that JSON cannot hold would not read back; keep the old value then.
        const QJsonObject record = it.value().toJson();
        for (const QJsonValue& v : record)
            if (v.isDouble() && !std::isfinite(v.toDouble()))
                return;
        object.insert(it.key(), record);
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    m_settings->setValue(QString::fromLatin1(defaultsKey), bytes);
    m_settings->sync();
    m_cachedBytes = bytes;
    m_cachedRecords = records;
}

} // namespace kavoro
