/*
 * Paints and sizes one checkable row of the sidebar. The constructor gives the button its text and
 * its exclusive, focusable behaviour, and QAbstractButton keeps the checked and focus state that
 * painting reads back. The size hint and the painting share the constants below, so a change to
 * the layout has to reach both.
 */
#include "app/SidebarRow.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavoro {

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int symbolWidth = 18;
constexpr int spacing = 10;
} // namespace

SidebarRow::SidebarRow(const QString& symbolName, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbolName(symbolName) {
    setText(title);
    setCheckable(true);
    // Siblings under the same parent form the exclusive group, so rows that should exclude each
    // other need a common parent.
    setAutoExclusive(true);
    setFont(Theme::font(Theme::TextStyle::body));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SidebarRow::sizeHint() const {
    const QFontMetrics metrics(font());
    // Padding, symbol and gap take 10 + 10 + 18 + 10 = 48 pixels besides the title; the height is
    // at least 14 + 18 = 32.
    return {horizontalPadding * 2 + symbolWidth + spacing + metrics.horizontalAdvance(text()),
            verticalPadding * 2 + qMax(metrics.height(), symbolWidth)};
}

void SidebarRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() takes the same path as a mouse click, so the row is checked and its signals
        // fire; the event stops here.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = isChecked() ? Theme::accent() : Theme::primaryLabel();
    if (isChecked()) {
        QColor fill = Theme::accent();
        fill.setAlphaF(0.18f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        // The keyboard focus: a ring inside the row's rectangle.
        const qreal inset = Theme::focusRingWidth / 2.0;
        painter.setPen(QPen(Theme::focusRing(), Theme::focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
    }
    // Set again because the focus ring may have left its own pen on the painter.
    painter.setPen(tint);
    const QRect symbolRect(horizontalPadding, 0, symbolWidth, height());
    painter.setFont(Symbols::font(17));
    painter.drawText(symbolRect, Qt::AlignCenter, Symbols::glyph(m_symbolName));
    painter.setFont(font());
    // QRect::right() is left + width - 1, here 27, hence the + 1: the title starts at 38 and gets
    // width() - 48.
    const QRect textRect(symbolRect.right() + 1 + spacing, 0,
                         width() - symbolRect.right() - 1 - spacing - horizontalPadding, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace kavoro
