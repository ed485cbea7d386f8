#pragma once

#include <QList>
#include <QString>

namespace kavoro {

// The sidebar's pages, in sidebar order.
enum class NavigationItem { dashboard, software, token };

inline QList<NavigationItem> allNavigationItems() {
    return {NavigationItem::dashboard, NavigationItem::software, NavigationItem::token};
}

// The raw value, which is also the title in the sidebar.
inline QString navigationTitle(NavigationItem item) {
    switch (item) {
    case NavigationItem::dashboard:
        return QStringLiteral("仪表盘");
    case NavigationItem::software:
        return QStringLiteral("AI 软件");
    case NavigationItem::token:
        return QStringLiteral("Token 管理");
    }
    return {};
}

inline QString navigationIcon(NavigationItem item) {
    switch (item) {
    case NavigationItem::dashboard:
        return QStringLiteral("square.grid.2x2");
    case NavigationItem::software:
        return QStringLiteral("cpu");
    case NavigationItem::token:
        return QStringLiteral("bitcoinsign.circle");
    }
    return {};
}

} // namespace kavoro
