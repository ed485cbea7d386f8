/*
 * Shows either a row of day columns on a panel or a centred text. Each update adds column widgets
 * only when there are too few, fills the first ones, hides the rest and then switches between
 * panel and text. The widgets are children of the chart panel and are kept for later updates, so a
 * pointer to one may refer to a hidden column after the next update.
 */
#include "views/dashboard/UsageChartView.h"

#include "ui/Theme.h"
#include "views/dashboard/UsageChartColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavoro {

namespace {

constexpr qreal panelRadius = 12;
constexpr int panelPadding = 12;
constexpr int columnSpacing = 6;

// A rounded panel on the control background.
class RoundedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the rounded shape is filled; the corners show what lies behind the panel.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), panelRadius, panelRadius);
        p.fillPath(shape, Theme::controlBackground());
    }
};

} // namespace

UsageChartView::UsageChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("usageChart"));
    setAccessibleName(DashboardContent::usageHeading());

    m_empty = new QLabel(DashboardContent::emptyUsageText(), this);
    m_empty->setObjectName(QStringLiteral("usageEmptyText"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(emptyMinimumHeight);
    m_empty->setFont(Theme::font(Theme::TextStyle::body));
    // The first arg call fills %1 and %2 together and the second fills %3. The radius goes in as
    // an int, so the label gets the same 12 pixel corners as the chart panel.
    m_empty->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; }")
            .arg(Theme::css(Theme::secondaryLabel()), Theme::css(Theme::controlBackground()))
            .arg(int(panelRadius)));

    m_chart = new RoundedPanel(this);
    m_chart->setObjectName(QStringLiteral("usageChartPanel"));
    // Less the padding of 12 above and below, this leaves 176 for a column.
    m_chart->setFixedHeight(chartHeight);
    m_row = new QHBoxLayout(m_chart);
    m_row->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    m_row->setSpacing(columnSpacing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_empty);
    layout->addWidget(m_chart);
    // Starts with the empty text shown. It has to come last, since it uses the label, the panel
    // and the row made above.
    setColumns({});
}

// After 7 days an update with 3 creates nothing, fills columns 0 to 2 and hides 3 to 6; a later
// one with 5 shows 3 and 4 again.
void UsageChartView::setColumns(const QList<DashboardContent::UsageColumn>& columns) {
    while (m_columns.size() < columns.size()) {
        auto* column = new UsageChartColumn(m_chart);
        column->setObjectName(QStringLiteral("usageColumn_%1").arg(m_columns.size()));
        m_row->addWidget(column, 1);
        m_columns.append(column);
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        const bool shown = i < columns.size();
        if (shown)
            m_columns[i]->setColumn(columns[i]);
        // The layout gives hidden widgets no room, so the shown columns share the whole width.
        m_columns[i]->setVisible(shown);
    }
    m_shown = int(columns.size());
    m_empty->setVisible(columns.isEmpty());
    m_chart->setVisible(!columns.isEmpty());
}

bool UsageChartView::isEmptyPanelShown() const {
    // Asks for the label's own hidden flag, because isVisible() would also be false while the
    // window around it is not shown.
    return !m_empty->isHidden();
}

QList<UsageChartColumn*> UsageChartView::columns() const {
    // Leaves out the hidden columns kept at the end of the list.
    return m_columns.mid(0, m_shown);
}

} // namespace kavoro
