#pragma once

#include "models/SoftwareStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kavoro {

// What is known of one program on this machine, as it is stored between runs: its status, the
// installed version and the dates and count of its use.
struct SoftwareStatusRecord {
    SoftwareStatus status = SoftwareStatus::notInstalled;
    QString version;
    std::optional<QDateTime> installedAt;
    std::optional<QDateTime> lastUsedAt;
    qint64 tokenConsumedToday = 0;

    // Dates are seconds since 2001-01-01 00:00:00 UTC, fractions kept; absent dates are
    // omitted. Decoding throws json::DecodeError.
    static SoftwareStatusRecord fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const SoftwareStatusRecord&) const = default;

    static double secondsSinceReferenceDate(const QDateTime& date);
    // Nothing for a value no date can have (not finite, or beyond ±100 trillion seconds,
    // about three million years).
    static std::optional<QDateTime> dateFromReferenceSeconds(double seconds);
};

} // namespace kavoro
