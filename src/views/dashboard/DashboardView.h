#pragma once

#include "viewmodels/DashboardViewModel.h"

#include <QList>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace kavoro {

class SoftwareStatusGrid;
class SoftwareTileModel;
class StatusCardView;
class UsageChartView;

// The "仪表盘" page: four figure cards, a status tile per software item and the week's usage
// chart. It owns its controller and loads through it each time it is shown.
class DashboardView : public QWidget {
    Q_OBJECT

public:
    explicit DashboardView(QWidget* parent = nullptr);
    explicit DashboardView(DashboardViewModel::Services services, QWidget* parent = nullptr);

    std::shared_ptr<DashboardViewModel> viewModel() const { return m_viewModel; }
    QList<StatusCardView*> cards() const { return m_cards; }
    // The status tiles: one row of the model per item, in list order.
    SoftwareStatusGrid* tileGrid() const { return m_tileGrid; }
    SoftwareTileModel* tileModel() const { return m_tileModel; }
    UsageChartView* chart() const { return m_chart; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void refreshStats();
    void refreshTiles();

    std::shared_ptr<DashboardViewModel> m_viewModel;
    QScrollArea* m_scroll = nullptr;
    QList<StatusCardView*> m_cards;
    SoftwareTileModel* m_tileModel = nullptr;
    SoftwareStatusGrid* m_tileGrid = nullptr;
    UsageChartView* m_chart = nullptr;
};

} // namespace kavoro
