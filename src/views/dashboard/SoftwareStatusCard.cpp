/*
 * Paints one software item as a rounded card: symbol on the left, name above status text in the
 * middle, status dot on the right. The card keeps the item itself and derives its texts and
 * colours from DashboardContent::tile() at each paint. After a change of the item, refresh() must
 * therefore be called to update the accessible name and ask for a repaint.
 */
#include "views/dashboard/SoftwareStatusCard.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "viewmodels/DashboardContent.h"

#include <QPainter>
#include <QPainterPath>

namespace kavoro {

namespace {

constexpr int padding = 12;
constexpr int spacing = 12;
constexpr int symbolWidth = 32;
constexpr int dotSize = 8;
constexpr qreal radius = 8;

QFont symbolFont() {
    return Symbols::font(Theme::points(Theme::TextStyle::title3));
}

// The 2 is the gap between name and status; paintEvent() adds the same 2 between the lines, so
// change both together.
int textHeight() {
    return QFontMetrics(Theme::font(Theme::TextStyle::headline)).height() + 2 +
           QFontMetrics(Theme::font(Theme::TextStyle::caption)).height();
}

} // namespace

SoftwareStatusCard::SoftwareStatusCard(AISoftwarePtr software, QWidget* parent) : QWidget(parent) {
    // The width is left entirely to the layout, while the height stays at the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSoftware(std::move(software));
}

// The item must not be null: its id is read at once, and painting reads it again.
void SoftwareStatusCard::setSoftware(AISoftwarePtr software) {
    m_software = std::move(software);
    setObjectName(QStringLiteral("softwareStatusCard_") + m_software->id());
    refresh();
}

void SoftwareStatusCard::refresh() {
    setAccessibleName(DashboardContent::tile(*m_software).accessibleName());
    update();
}

QSize SoftwareStatusCard::sizeHint() const {
    // The taller of symbol and text sets the height, so neither is cut by the padding.
    const int content = qMax(QFontMetrics(symbolFont()).height(), textHeight());
    return {200, padding + content + padding};
}

QSize SoftwareStatusCard::minimumSizeHint() const {
    return {10, sizeHint().height()};
}

void SoftwareStatusCard::paintEvent(QPaintEvent*) {
    const DashboardContent::SoftwareTile tile = DashboardContent::tile(*m_software);
    const QColor statusColor = Theme::color(tile.color);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(shape, Theme::controlBackground());

    const QRect content = rect().adjusted(padding, padding, -padding, -padding);
    p.setFont(symbolFont());
    p.setPen(statusColor);
    p.drawText(QRect(content.left(), content.top(), symbolWidth, content.height()), Qt::AlignCenter,
               Symbols::glyph(tile.iconName));

    // QRect::right() is the last pixel inside, hence the + 1. On a card 200 wide the content ends
    // at pixel 187, so the dot starts at 188 - 8 = 180.
    const QRectF dot(content.right() + 1 - dotSize, content.center().y() + 0.5 - dotSize / 2.0, dotSize,
                     dotSize);
    p.setPen(Qt::NoPen);
    p.setBrush(statusColor);
    p.drawEllipse(dot);

    const int textLeft = content.left() + symbolWidth + spacing;
    // The text gets what lies between symbol and dot: at a width of 200 it starts at 12 + 32 + 12
    // = 56 and has 180 - 12 - 56 = 112 pixels. A very narrow card would give a negative number, so
    // 0 is the floor.
    const int textWidth = qMax(0, int(dot.left()) - spacing - textLeft);
    const QFont nameFont = Theme::font(Theme::TextStyle::headline);
    const QFont statusFont = Theme::font(Theme::TextStyle::caption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics statusMetrics(statusFont);
    // Centres the two lines as one block. On a card 60 high the content's centre is 29, and a
    // block of 36 starts at 29 + 1 - 18 = 12, right at the padding.
    int y = content.center().y() + 1 - textHeight() / 2;
    p.setFont(nameFont);
    p.setPen(Theme::primaryLabel());
    p.drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(tile.name, Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 2;
    p.setFont(statusFont);
    p.setPen(statusColor);
    p.drawText(QRect(textLeft, y, textWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               statusMetrics.elidedText(tile.statusText, Qt::ElideRight, textWidth));
}

} // namespace kavoro
