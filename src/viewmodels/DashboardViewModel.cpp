#include "viewmodels/DashboardViewModel.h"

#include "services/SoftwareLibrary.h"
#include "services/TokenAPIService.h"

#include <QDate>
#include <QPointer>

namespace kavoro {

namespace {

QCoro::Task<void> nothingToLoad() {
    co_return;
}

} // namespace

DashboardViewModel::Services DashboardViewModel::sharedServices() {
    return Services{TokenAPIService::shared(), SoftwareLibrary::shared()};
}

DashboardViewModel::DashboardViewModel(QObject* parent) : DashboardViewModel(sharedServices(), parent) {}

DashboardViewModel::DashboardViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

DashboardViewModel::~DashboardViewModel() = default;

void DashboardViewModel::showSoftware(const QList<AISoftwarePtr>& list) {
    m_softwareList = list;
    emit softwareListChanged();
    qint64 installed = 0;
    qint64 running = 0;
    for (const AISoftwarePtr& item : list) {
        installed += item->status() != SoftwareStatus::notInstalled;
        running += item->status() == SoftwareStatus::running;
    }
    m_stats.installedCount = installed;
    m_stats.runningCount = running;
    emit statsChanged();
}

QCoro::Task<void> DashboardViewModel::loadData() {
    const auto alive = weak_from_this().lock();
    const QPointer<DashboardViewModel> self(this);
    showSoftware(m_services.library.items());
    // The software load runs beside the token requests, so the figures of the account do
    // not wait for the detection commands.
    QCoro::Task<void> software =
        m_softwareList.isEmpty() && m_services.loadsSoftware ? loadSoftware() : nothingToLoad();
    co_await loadBalance();
    if (self)
        co_await loadWeeklyUsage();
    co_await std::move(software);
}

QCoro::Task<void> DashboardViewModel::loadSoftware() {
    const auto alive = weak_from_this().lock();
    const QPointer<DashboardViewModel> self(this);
    SoftwareLibrary* library = &m_services.library;
    // The tiles show once the catalog is merged and follow the detection in place; queued, so
    // a large list is handed to the tiles in a turn of its own.
    const QMetaObject::Connection merged = connect(
        library, &SoftwareLibrary::listReplaced, this, [this, library] { showSoftware(library->items()); },
        Qt::QueuedConnection);
    try {
        co_await library->loadForAnotherPage();
    } catch (...) {
        // The dashboard shows no error; the counts are those of whatever the load left.
    }
    if (!self)
        co_return;
    disconnect(merged);
    showSoftware(library->items());
}

QCoro::Task<void> DashboardViewModel::loadBalance() {
    const QPointer<DashboardViewModel> self(this);
    try {
        const BalanceResponse balance = co_await m_services.tokens.getBalance();
        if (!self)
            co_return;
        m_stats.tokenBalance = balance.totalBalance;
        m_stats.usedToday = balance.usedToday;
        emit statsChanged();
    } catch (...) {
        // The last figures stay.
    }
}

QCoro::Task<void> DashboardViewModel::loadWeeklyUsage() {
    const QPointer<DashboardViewModel> self(this);
    QList<DailyUsage> rows;
    try {
        rows = dailyUsage(co_await m_services.tokens.getWeeklyUsage());
    } catch (...) {
        rows.clear();
    }
    if (!self)
        co_return;
    m_stats.weeklyUsage = rows;
    emit statsChanged();
}

QList<DailyUsage> DashboardViewModel::dailyUsage(const QList<WeeklyUsageItem>& items) {
    QList<DailyUsage> rows;
    for (const WeeklyUsageItem& item : items) {
        const QDate day = QDate::fromString(item.date, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            continue;
        DailyUsage row;
        row.date = day.startOfDay(Qt::LocalTime);
        row.count = item.tokens;
        rows.append(row);
    }
    return rows;
}

} // namespace kavoro
