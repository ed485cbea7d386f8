#pragma once

#include "viewmodels/DashboardContent.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace kavoro {

class UsageChartColumn;

// The dashboard's usage chart: one column per day on a rounded panel, or the empty panel's
// text when there are no days. Columns are reused from one update to the next.
class UsageChartView : public QWidget {
    Q_OBJECT

public:
    static constexpr int chartHeight = 200;
    static constexpr int emptyMinimumHeight = 100;

    explicit UsageChartView(QWidget* parent = nullptr);

    void setColumns(const QList<DashboardContent::UsageColumn>& columns);

    bool isEmptyPanelShown() const;
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* chartPanel() const { return m_chart; }
    // The columns shown, in order.
    QList<UsageChartColumn*> columns() const;

private:
    QLabel* m_empty;
    QWidget* m_chart;
    QHBoxLayout* m_row;
    QList<UsageChartColumn*> m_columns;
    int m_shown = 0;
};

} // namespace kavoro
