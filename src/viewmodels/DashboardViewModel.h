#pragma once

#include "models/AISoftware.h"
#include "viewmodels/DashboardStats.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace kavoro {

class SoftwareLibrary;
class TokenAPIService;
struct WeeklyUsageItem;

// The dashboard page's controller: the installed and running counts of the shared software
// list, the balance and today's use, and the week's usage rows. It shows no error: a failed
// balance keeps the last figures, a failed usage load empties the chart.
//
// Main thread only. Create it with std::make_shared: a load keeps it alive to its end, also
// after the page has gone.
class DashboardViewModel : public QObject, public std::enable_shared_from_this<DashboardViewModel> {
    Q_OBJECT

public:
    struct Services {
        TokenAPIService& tokens;
        SoftwareLibrary& library;
        // While the library's list is still empty (the software page has not loaded in this
        // run), the dashboard has the library load it, so its counts are those of the machine.
        // False: the list is only read.
        bool loadsSoftware = true;
    };

    static Services sharedServices();

    explicit DashboardViewModel(QObject* parent = nullptr);
    explicit DashboardViewModel(Services services, QObject* parent = nullptr);
    ~DashboardViewModel() override;

    const DashboardStats& stats() const { return m_stats; }
    QList<AISoftwarePtr> softwareList() const { return m_softwareList; }

    // Counts, then balance, then the week's usage; never throws.
    QCoro::Task<void> loadData();

    // The rows of a weekly reply, in reply order; an item whose date is not "yyyy-MM-dd"
    // is dropped.
    static QList<DailyUsage> dailyUsage(const QList<WeeklyUsageItem>& items);

signals:
    void statsChanged();
    void softwareListChanged();

private:
    void showSoftware(const QList<AISoftwarePtr>& list);
    QCoro::Task<void> loadSoftware();
    QCoro::Task<void> loadBalance();
    QCoro::Task<void> loadWeeklyUsage();

    Services m_services;
    DashboardStats m_stats;
    QList<AISoftwarePtr> m_softwareList;
};

} // namespace kavoro
