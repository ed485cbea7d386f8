#pragma once

#include "models/NamedColor.h"
#include "viewmodels/DashboardStats.h"

#include <QList>
#include <QString>

namespace kavoro {

class AISoftware;

// What the dashboard page shows, as plain values: the four figure cards, one tile per
// software item and the columns of the usage chart.
class DashboardContent {
public:
    struct StatusCard {
        QString title;
        QString value;
        QString icon;
        NamedColor color = NamedColor::blue;
        QString accessibleName() const { return title + QStringLiteral("：") + value; }
        bool operator==(const StatusCard&) const = default;
    };

    struct SoftwareTile {
        QString name;
        QString iconName;
        QString statusText;
        NamedColor color = NamedColor::gray;
        QString accessibleName() const { return name + QStringLiteral("：") + statusText; }
        bool operator==(const SoftwareTile&) const = default;
    };

    struct UsageColumn {
        QString valueText; // abbreviated count
        qreal barHeight = 0;
        QString dateText; // "MM/dd" in the user's time zone
        qint64 count = 0;
        QString accessibleName() const;
        bool operator==(const UsageColumn&) const = default;
    };

    static constexpr qreal tallestBar = 140;
    static constexpr qreal shortestBar = 4;

    static QString softwareHeading() { return QStringLiteral("软件状态"); }
    static QString usageHeading() { return QStringLiteral("近 7 天 Token 用量"); }
    static QString emptyUsageText() { return QStringLiteral("暂无用量数据"); }

    static QList<StatusCard> cards(const DashboardStats& stats);
    static SoftwareTile tile(const AISoftware& software);
    // One column per row, in row order; none for no rows (the empty panel shows instead).
    static QList<UsageColumn> usageColumns(const QList<DailyUsage>& rows);
    // The row's share of the week's largest count, of the tallest bar; never below the
    // shortest bar, also when every day is 0.
    static qreal barHeight(qint64 count, qint64 weekMaximum);
};

} // namespace kavoro
