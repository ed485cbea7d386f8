/*
 * Paints one bar of the chart with its date below and its value above. Everything is placed from
 * the bottom edge up, so columns of equal height share a baseline however tall their bars are. The
 * bar's height comes ready in the column data and is not scaled here; painting takes the bar's
 * rectangle and hangs the value on its top.
 */
#include "views/dashboard/UsageChartColumn.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kavoro {

namespace {

constexpr int spacing = 4;
constexpr qreal barRadius = 3;

QFont valueFont() {
    return Theme::systemFont(9);
}
QFont dateFont() {
    return Theme::font(Theme::TextStyle::caption2);
}

} // namespace

UsageChartColumn::UsageChartColumn(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
}

void UsageChartColumn::setColumn(const DashboardContent::UsageColumn& column) {
    m_column = column;
    setAccessibleName(column.accessibleName());
    update();
}

// Reserves room for the tallest bar rather than the current one, so the hint does not change with
// the data.
QSize UsageChartColumn::sizeHint() const {
    const int height = QFontMetrics(valueFont()).height() + spacing + int(DashboardContent::tallestBar) +
                       spacing + QFontMetrics(dateFont()).height();
    return {24, height};
}

QSize UsageChartColumn::minimumSizeHint() const {
    return {1, sizeHint().height()};
}

// In a column 176 high with a date line of 14, the date starts at 162 and the bar ends at 158; a
// bar of 100 then starts at 58.
QRectF UsageChartColumn::barRect() const {
    const qreal dateTop = height() - QFontMetrics(dateFont()).height();
    return {0, dateTop - spacing - m_column.barHeight, qreal(width()), m_column.barHeight};
}

void UsageChartColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics dateMetrics(dateFont());
    const QFontMetrics valueMetrics(valueFont());
    const QRectF bar = barRect();

    p.setFont(dateFont());
    p.setPen(Theme::secondaryLabel());
    p.drawText(QRect(0, height() - dateMetrics.height(), width(), dateMetrics.height()), Qt::AlignCenter,
               dateMetrics.elidedText(m_column.dateText, Qt::ElideRight, width()));

    QPainterPath shape;
    shape.addRoundedRect(bar, barRadius, barRadius);
    p.fillPath(shape, Theme::blue());

    // Follows the bar's top: a bar starting at 58 with a value line of 11 puts the text at 58 - 4
    // - 11 = 43.
    const int valueTop = int(bar.top()) - spacing - valueMetrics.height();
    p.setFont(valueFont());
    p.setPen(Theme::secondaryLabel());
    p.drawText(QRect(0, valueTop, width(), valueMetrics.height()), Qt::AlignCenter,
               valueMetrics.elidedText(m_column.valueText, Qt::ElideRight, width()));
}

} // namespace kavoro
