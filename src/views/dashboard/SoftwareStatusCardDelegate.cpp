/*
 * Paints a software tile inside the rectangle the view hands over and tells the view how tall a
 * tile is. The height and the text block are both measured from the theme's fonts, so measuring
 * and painting must keep using the same fonts and constants. Painting reads the item through the
 * index's roles, fills the panel, puts the symbol at the left and the dot at the right, and gives
 * the name and status the width left between them.
 */
#include "views/dashboard/SoftwareStatusCardDelegate.h"

#include "models/NamedColor.h"
#include "models/SoftwareStatus.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "viewmodels/SoftwareListModel.h"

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

// Name line, a gap of 2 and status line. The painting steps over the same 2 between the lines, so
// both places must change together.
int textHeight() {
    return QFontMetrics(Theme::font(Theme::TextStyle::headline)).height() + 2 +
           QFontMetrics(Theme::font(Theme::TextStyle::caption)).height();
}

} // namespace

SoftwareStatusCardDelegate::SoftwareStatusCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The taller of symbol and text decides: a symbol 30 high beside text 34 high gives 12 + 34 + 12 =
// 58.
int SoftwareStatusCardDelegate::tileHeight() {
    return padding + qMax(QFontMetrics(symbolFont()).height(), textHeight()) + padding;
}

// The width is whatever the view put into the option; SoftwareStatusGrid puts its cell width
// there.
QSize SoftwareStatusCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), tileHeight()};
}

void SoftwareStatusCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const auto status = SoftwareStatus(index.data(SoftwareListModel::statusRole).toInt());
    const QColor statusColor = Theme::color(color(status));
    const QRect rect = option.rect;
    // The view uses the same painter for the next tile, so the pen, brush and font set below must
    // not outlast this call.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), radius, radius);
    p->fillPath(shape, Theme::controlBackground());
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's place among the tiles.
        p->setPen(QPen(Theme::focusRing(), Theme::focusRingWidth));
        p->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the inset of 1 keeps a ring up to 2 wide inside the
        // tile; the radius shrinks by the same 1 to run parallel to the panel's corner.
        p->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const QRect content = rect.adjusted(padding, padding, -padding, -padding);
    p->setFont(symbolFont());
    p->setPen(statusColor);
    p->drawText(QRect(content.left(), content.top(), symbolWidth, content.height()), Qt::AlignCenter,
                Symbols::glyph(index.data(SoftwareListModel::iconNameRole).toString()));

    // QRect::right() is the last pixel, one short of the edge, hence the + 1.
    const QRectF dot(content.right() + 1 - dotSize, content.center().y() + 0.5 - dotSize / 2.0, dotSize,
                     dotSize);
    p->setPen(Qt::NoPen);
    p->setBrush(statusColor);
    p->drawEllipse(dot);

    const int textLeft = content.left() + symbolWidth + spacing;
    // In a tile 232 wide starting at 0 the dot begins at 212 and the text at 56, which leaves 212
    // - 12 - 56 = 144. A tile too narrow for any text gets 0 instead of a negative width.
    const int textWidth = qMax(0, int(dot.left()) - spacing - textLeft);
    const QFont nameFont = Theme::font(Theme::TextStyle::headline);
    const QFont statusFont = Theme::font(Theme::TextStyle::caption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics statusMetrics(statusFont);
    // The centre of an even height rounds down, which the + 1 makes up for: content 34 high from y
    // 12 with text 34 high gives 28 + 1 - 17 = 12.
    int y = content.center().y() + 1 - textHeight() / 2;
    p->setFont(nameFont);
    p->setPen(Theme::primaryLabel());
    p->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 2;
    p->setFont(statusFont);
    p->setPen(statusColor);
    p->drawText(QRect(textLeft, y, textWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                statusMetrics.elidedText(index.data(SoftwareListModel::statusTextRole).toString(),
                                         Qt::ElideRight, textWidth));
    p->restore();
}

} // namespace kavoro
