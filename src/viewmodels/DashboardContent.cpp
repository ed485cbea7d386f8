/*
 * Turns the dashboard's figures, software items and usage rows into display values, keeping
 * nothing between calls. usageColumns() finds the largest count first and then scales each row
 * against it through barHeight(), so a bar's height depends on the other rows passed with it. A
 * column carries both the abbreviated count and the exact one, which accessibleName() uses.
 */
#include "viewmodels/DashboardContent.h"

#include "models/AISoftware.h"
#include "models/TokenCountFormat.h"
#include "utilities/DisplayText.h"

#include <algorithm>
#include <cmath>

namespace kavoro {

QString DashboardContent::UsageColumn::accessibleName() const {
    return QStringLiteral("%1：%2 Token").arg(dateText).arg(count);
}

QList<DashboardContent::StatusCard> DashboardContent::cards(const DashboardStats& stats) {
    return {
        {QStringLiteral("已安装软件"), QString::number(stats.installedCount),
         QStringLiteral("checkmark.circle.fill"), NamedColor::blue},
        {QStringLiteral("运行中"), QString::number(stats.runningCount), QStringLiteral("play.circle.fill"),
         NamedColor::green},
        {QStringLiteral("Token 余额"), formatTokenCount(stats.tokenBalance),
         QStringLiteral("bitcoinsign.circle.fill"), NamedColor::orange},
        {QStringLiteral("今日消耗"), formatTokenCount(stats.usedToday), QStringLiteral("flame.fill"),
         NamedColor::red},
    };
}

DashboardContent::SoftwareTile DashboardContent::tile(const AISoftware& software) {
    // The name comes from the catalog: bounded, so a hostile one cannot stall the drawing.
    return {DisplayText::line(software.name()), software.iconName(), displayName(software.status()),
            color(software.status())};
}

// With a maximum of 200, a count of 50 gives 0.25 * 140 = 35, while a count of 2 gives 1.4 and is
// raised to 4.
qreal DashboardContent::barHeight(qint64 count, qint64 weekMaximum) {
    const double height = double(count) / double(weekMaximum) * tallestBar;
    // When both numbers are 0 the division gives NaN, which std::max would return unchanged
    // because comparisons with NaN are false.
    if (std::isnan(height))
        return shortestBar;
    return std::max(height, double(shortestBar));
}

QList<DashboardContent::UsageColumn> DashboardContent::usageColumns(const QList<DailyUsage>& rows) {
    if (rows.isEmpty())
        return {};
    // Reading the first row relies on the empty check above.
    qint64 maximum = rows.first().count;
    for (const DailyUsage& row : rows)
        maximum = std::max(maximum, row.count);
    QList<UsageColumn> columns;
    columns.reserve(rows.size());
    for (const DailyUsage& row : rows) {
        columns.append({formatTokenCount(row.count), barHeight(row.count, maximum),
                        row.date.toLocalTime().toString(QStringLiteral("MM/dd")), row.count});
    }
    return columns;
}

} // namespace kavoro
