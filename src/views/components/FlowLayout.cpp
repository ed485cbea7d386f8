/*
 * Arranges items in rows that wrap at the available width. Measuring and placing share one pass,
 * arrange(), so the height reported for a width is the height the items then take up. The size
 * hints only choose the widths to offer: a single row as the wish, the widest item as the least.
 */
#include "views/components/FlowLayout.h"

#include <QWidget>

namespace kavoro {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {}

// The layout owns its items; takeAt(0) gives null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

// The item leaves the list and belongs to the caller from here on.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else goes to further rows.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row, when there is room for it.
    int width = 0;
    // The first item brings no spacing: three items 50 wide with a spacing of 8 make 50 + 58 + 58
    // = 166.
    for (const QLayoutItem* item : m_items)
        width += item->sizeHint().width() + (width > 0 ? m_horizontalSpacing : 0);
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        // The item of a hidden widget counts as empty and leaves no gap in the row.
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // An item at the start of a row stays there even when it is too wide, or it would leave an
        // empty row behind. QRect::right() is the last pixel inside, hence the + 1. In an area 100
        // wide from x = 0 with a spacing of 10, items 40 wide go to 0 and 50; the third would end
        // at 140 and wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_horizontalSpacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    // y started below the top margin, so only the bottom one is added: with margins of 5, a row 20
    // high in a rect at y = 100 gives 105 + 20 - 100 + 5 = 30.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

} // namespace kavoro
