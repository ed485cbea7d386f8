/*
 * Stores and restores what is known of one program, with dates as seconds counted from 2001 and
 * not from 1970. The two date helpers are inverses down to the millisecond, and fromJson and
 * toJson go through them for both dates. A date out of range is dropped, while a status that
 * cannot be decoded fails the whole record.
 */
#include "models/SoftwareStatusRecord.h"

#include "utilities/Json.h"

#include <QTimeZone>

#include <cmath>

namespace kavoro {

namespace {

// Shared by reading and writing; changing one makes records already stored unreadable or loses
// their value.
const QString keyStatus = QStringLiteral("status");
const QString keyVersion = QStringLiteral("version");
const QString keyInstalledAt = QStringLiteral("installedAt");
const QString keyLastUsedAt = QStringLiteral("lastUsedAt");
const QString keyTokens = QStringLiteral("tokenConsumedToday");

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceDateMs = 978307200000LL;

} // namespace

// Works in UTC milliseconds, so the date's time zone has no effect. One and a half seconds into
// 2001 gives 1.5, and dates before 2001 come out negative.
double SoftwareStatusRecord::secondsSinceReferenceDate(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
}

std::optional<QDateTime> SoftwareStatusRecord::dateFromReferenceSeconds(double seconds) {
    // Far inside what milliseconds in 64 bits can hold, so the sum below cannot overflow.
    constexpr double limit = 1e14;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    // Rounding, not truncation, restores the millisecond when the product falls just short of a
    // whole number: 2.5 gives 2500 ms after the reference date, and 0.0004 gives 0.
    return QDateTime::fromMSecsSinceEpoch(referenceDateMs + qint64(std::llround(seconds * 1000.0)),
                                          QTimeZone::utc());
}

SoftwareStatusRecord SoftwareStatusRecord::fromJson(const QJsonValue& value) {
    const QJsonObject o = json::asObject(value);
    SoftwareStatusRecord r;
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

QJsonObject SoftwareStatusRecord::toJson() const {
    QJsonObject o{{keyStatus, rawValue(status)}, {keyVersion, version}};
    if (installedAt)
        o.insert(keyInstalledAt, secondsSinceReferenceDate(*installedAt));
    if (lastUsedAt)
        o.insert(keyLastUsedAt, secondsSinceReferenceDate(*lastUsedAt));
    o.insert(keyTokens, tokenConsumedToday);
    return o;
}

} // namespace kavoro
