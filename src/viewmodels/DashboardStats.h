#pragma once

#include "viewmodels/DailyUsage.h"

#include <QList>

namespace kavoro {

// The figures of the dashboard page.
struct DashboardStats {
    qint64 installedCount = 0; // every status but notInstalled
    qint64 runningCount = 0;
    qint64 tokenBalance = 0; // of the last successful balance reply
    qint64 usedToday = 0;
    QList<DailyUsage> weeklyUsage; // in reply order
};

} // namespace kavoro
