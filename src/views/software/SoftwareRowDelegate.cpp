/*
 * Paints software rows straight from model roles, with no widget per row. sizeHint() and paint()
 * use the same font helpers and spacing constants, so the height asked for is the height the
 * painted lines need; change them together. paint() works from back to front: selection tint,
 * focus ring, icon, dot, then the two lines of text in the space left between icon and dot.
 */
#include "views/software/SoftwareRowDelegate.h"

#include "models/SoftwareStatus.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "viewmodels/SoftwareListModel.h"
#include "views/software/SoftwareIconView.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace kavoro {

namespace {

constexpr int horizontalInset = 8;
constexpr int verticalInset = 4;
constexpr int spacing = 10;
constexpr int lineSpacing = 2;
constexpr int dotSize = 8;

QFont nameFont() {
    QFont font = Theme::font(Theme::TextStyle::body);
    font.setBold(true);
    return font;
}

QFont statusFont() {
    return Theme::font(Theme::TextStyle::caption);
}

} // namespace

SoftwareRowDelegate::SoftwareRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize SoftwareRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The taller of icon and text decides. With fonts 17 and 14 pixels high the text needs 17 + 2
    // + 14 = 33, more than the icon's 28, so the row is 33 + 8 = 41 high; it can't fall below 36.
    const int texts = QFontMetrics(nameFont()).height() + lineSpacing + QFontMetrics(statusFont()).height();
    return {option.rect.width(), std::max(iconSize, texts) + 2 * verticalInset};
}

void SoftwareRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const auto status = SoftwareStatus(index.data(SoftwareListModel::statusRole).toInt());
    const QColor statusColor = Theme::color(color(status));

    if (option.state & QStyle::State_Selected) {
        QColor tint = Theme::blue();
        tint.setAlphaF(0.18);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter->fillPath(path, tint);
    }
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's place in the list, visible whether or not the row is selected.
        QPen pen(Theme::blue(), 2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the whole
        // ring inside the row.
        painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
    }

    const QRect icon(rect.left() + horizontalInset, rect.top() + (rect.height() - iconSize) / 2, iconSize,
                     iconSize);
    paintIcon(painter, icon, index);

    // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 299 the dot
    // starts at 284 and ends at 291, which leaves 8 pixels free.
    const QRect dot(rect.right() - horizontalInset - dotSize + 1, rect.top() + (rect.height() - dotSize) / 2,
                    dotSize, dotSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(statusColor);
    painter->drawEllipse(dot);

    const QFont name = nameFont();
    const QFont statusText = statusFont();
    const int nameHeight = QFontMetrics(name).height();
    const int statusHeight = QFontMetrics(statusText).height();
    const int textLeft = icon.right() + 1 + spacing;
    // In the same row the text starts at 46 and gets 284 - 10 - 46 = 228 pixels. The name is
    // shortened to this width with an ellipsis.
    const int textWidth = dot.left() - spacing - textLeft;
    const int textTop = rect.top() + (rect.height() - nameHeight - lineSpacing - statusHeight) / 2;
    const QPalette& palette = option.palette;
    painter->setFont(name);
    painter->setPen(palette.color(QPalette::Text));
    const QString nameText =
        QFontMetrics(name).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, textTop, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      nameText);
    painter->setFont(statusText);
    painter->setPen(statusColor);
    painter->drawText(QRect(textLeft, textTop + nameHeight + lineSpacing, textWidth, statusHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(SoftwareListModel::statusTextRole).toString());
    painter->restore();
}

// Leaves its own font and pen on the painter when it draws the symbol. paint() sets both again
// before each line of text, and its save() and restore() pair shields the caller.
void SoftwareRowDelegate::paintIcon(QPainter* painter, const QRect& frame, const QModelIndex& index) const {
    const QImage picture = index.data(SoftwareListModel::iconRole).value<QImage>();
    if (!picture.isNull()) {
        SoftwareIconView::paintPicture(*painter, QRectF(frame), picture);
        return;
    }
    painter->setFont(Symbols::font(iconSize * 0.55));
    painter->setPen(Theme::blue());
    painter->drawText(frame, Qt::AlignCenter,
                      Symbols::glyph(index.data(SoftwareListModel::iconNameRole).toString()));
}

} // namespace kavoro
