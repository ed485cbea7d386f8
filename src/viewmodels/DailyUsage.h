#pragma once

#include <QDateTime>
#include <QUuid>

namespace kavoro {

// Tokens used on one calendar day, one row of the dashboard's usage chart. Every row built gets
// a new identity, so rows never carry theirs over from one load to the next.
struct DailyUsage {
    QUuid id = QUuid::createUuid();
    QDateTime date; // the start of the day in the user's time zone
    qint64 count = 0;
};

} // namespace kavoro
