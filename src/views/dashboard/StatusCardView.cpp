/*
 * Draws a figure card: a pale panel in the card's colour with symbol, value and title stacked from
 * the top down. The size hint adds up the same fonts, paddings and gaps that painting steps
 * through, so a change to one must be made in the other. After construction only the value can
 * change, and setting it also renews the accessible name and schedules a repaint.
 */
#include "views/dashboard/StatusCardView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kavoro {

namespace {

constexpr int padding = 16;
constexpr int spacing = 8;
constexpr qreal radius = 12;

QFont valueFont() {
    return Theme::systemFont(28, QFont::Bold);
}
QFont symbolFont() {
    return Symbols::font(Theme::points(Theme::TextStyle::title2));
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

StatusCardView::StatusCardView(const QString& title, const QString& value, const QString& icon,
                               const QColor& color, QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon), m_color(color) {
    // The layout may give the card any width, whatever the hint says, while the height stays at
    // the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Comes after the initialisers because the accessible name it builds needs m_title.
    setValue(value);
}

void StatusCardView::setValue(const QString& value) {
    m_value = value;
    // The texts are painted, not held by labels, so assistive technology learns them from this
    // name alone.
    setAccessibleName(m_title + QStringLiteral("：") + m_value);
    update();
}

QSize StatusCardView::sizeHint() const {
    const int height = padding + QFontMetrics(symbolFont()).height() + spacing +
                       QFontMetrics(valueFont()).height() + spacing +
                       QFontMetrics(Theme::font(Theme::TextStyle::caption)).height() + padding;
    return {160, height};
}

QSize StatusCardView::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

void StatusCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 wide and centred on its path: in a card 160 wide the path runs from 0.5 to
    // 159.5 and the stroke covers 0 to 160. Without the inset its outer half would be cut off at
    // the widget's edge.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(panel, radius, radius);
    p.fillPath(shape, withAlpha(m_color, 0.1));
    p.setPen(QPen(withAlpha(m_color, 0.2), 1));
    // The painter still has its default empty brush, so this draws the outline and leaves the pale
    // fill alone.
    p.drawPath(shape);

    const int width = this->width() - 2 * padding;
    int y = padding;
    const QFontMetrics symbolMetrics(symbolFont());
    p.setFont(symbolFont());
    p.setPen(m_color);
    p.drawText(QRect(padding, y, width, symbolMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               Symbols::glyph(m_icon));
    // Moves past the line just drawn and one gap: a symbol 24 high puts the value at 16 + 24 + 8 =
    // 48.
    y += symbolMetrics.height() + spacing;

    const QFontMetrics valueMetrics(valueFont());
    p.setFont(valueFont());
    p.setPen(Theme::primaryLabel());
    p.drawText(QRect(padding, y, width, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               valueMetrics.elidedText(m_value, Qt::ElideRight, width));
    y += valueMetrics.height() + spacing;

    const QFont caption = Theme::font(Theme::TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    p.setFont(caption);
    p.setPen(Theme::secondaryLabel());
    p.drawText(QRect(padding, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               captionMetrics.elidedText(m_title, Qt::ElideRight, width));
}

} // namespace kavoro
