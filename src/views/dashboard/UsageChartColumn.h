#pragma once

#include "viewmodels/DashboardContent.h"

#include <QWidget>

namespace kavoro {

// One day of the usage chart, drawn from the bottom up: the date, the bar and the value.
class UsageChartColumn : public QWidget {
    Q_OBJECT

public:
    explicit UsageChartColumn(QWidget* parent = nullptr);

    const DashboardContent::UsageColumn& column() const { return m_column; }
    void setColumn(const DashboardContent::UsageColumn& column);
    // Where the bar is drawn, in the column's coordinates.
    QRectF barRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardContent::UsageColumn m_column;
};

} // namespace kavoro
