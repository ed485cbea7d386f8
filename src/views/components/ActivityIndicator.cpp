/*
 * Draws a ring of spokes whose brightness trails off behind a leading spoke. Showing the widget
 * starts a timer, each tick moves the lead on by one spoke and repaints, and hiding it stops the
 * timer.
 */
#include "views/components/ActivityIndicator.h"

#include <QPainter>
#include <QTimerEvent>

namespace kavoro {

namespace {
constexpr int spokes = 12;
}

ActivityIndicator::ActivityIndicator(int diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_color(color) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = m_diameter / 2.0;
    QPen pen(m_color);
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(qMax(1.5, m_diameter / 12.0));
    for (int i = 0; i < spokes; ++i) {
        QColor c = m_color;
        // Opacity runs from 0.15 to 1. At step 0 spoke 11 is opaque and spoke 0 faintest; at step
        // 1 spoke 0 is opaque. Adding `spokes` keeps the remainder from going negative.
        c.setAlphaF(float(0.15 + 0.85 * ((i + spokes - m_step) % spokes) / double(spokes - 1)));
        pen.setColor(c);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / spokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

void ActivityIndicator::showEvent(QShowEvent*) {
    // A running timer is kept, as a second one would overwrite its id and could no longer be
    // stopped. At 80 ms a step, a turn takes 960 ms.
    if (!m_timer)
        m_timer = startTimer(80);
}

void ActivityIndicator::hideEvent(QHideEvent*) {
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void ActivityIndicator::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer)
        return;
    m_step = (m_step + 1) % spokes;
    update();
}

} // namespace kavoro
