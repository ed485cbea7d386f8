#include "views/dashboard/SoftwareStatusGrid.h"

#include "views/dashboard/SoftwareStatusCardDelegate.h"

#include <QAccessible>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace kavoro {

SoftwareStatusGrid::SoftwareStatusGrid(QWidget* parent)
    : QListView(parent), m_tileHeight(SoftwareStatusCardDelegate::tileHeight()) {
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Every tile has the same size, so thousands are laid out without asking each.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setItemDelegate(new SoftwareStatusCardDelegate(this));
    // The tiles sit on the page's background, set directly: a style sheet would route every
    // tile's paint through the style sheet engine.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    updateHeight();
}

void SoftwareStatusGrid::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &SoftwareStatusGrid::updateHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SoftwareStatusGrid::updateHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SoftwareStatusGrid::updateHeight);
    updateHeight();
}

int SoftwareStatusGrid::tileWidth() const {
    return qMax(1, (viewport()->width() - (columns - 1) * columnSpacing) / columns);
}

QRect SoftwareStatusGrid::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model())
        return {};
    // The list lays the tiles out in cells of a third of the width; each tile takes its place
    // in the columns with their spacing, inside its cell.
    const int row = index.row() / columns;
    const int column = index.row() % columns;
    return {column * (tileWidth() + columnSpacing), row * (m_tileHeight + rowSpacing) - verticalOffset(),
            tileWidth(), m_tileHeight};
}

void SoftwareStatusGrid::updateHeight() {
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    const int rows = (count + columns - 1) / columns;
    setFixedHeight(qMax(0, rows * (m_tileHeight + rowSpacing) - rowSpacing));
}

void SoftwareStatusGrid::updateGeometries() {
    QListView::updateGeometries();
    // The list's cells end with a row's spacing below the last tiles, which the grid leaves
    // out: it never scrolls by itself.
    verticalScrollBar()->setRange(0, 0);
}

void SoftwareStatusGrid::resizeEvent(QResizeEvent* event) {
    // Three cells that fill the width exactly wrap after two: the cells leave a pixel free.
    setGridSize(QSize(qMax(1, (event->size().width() - 1) / columns), m_tileHeight + rowSpacing));
    QListView::resizeEvent(event);
}

void SoftwareStatusGrid::initViewItemOption(QStyleOptionViewItem* option) const {
    QListView::initViewItemOption(option);
    // A tile's size, as the list lays it out: one cell of the grid, so the keyboard moves from
    // cell to cell.
    option->rect = QRect(QPoint(), QSize(gridSize().width(), m_tileHeight));
}

void SoftwareStatusGrid::wheelEvent(QWheelEvent* event) {
    // The page scrolls, not the grid.
    event->ignore();
}

QRect SoftwareStatusGrid::shownArea() const {
    QRect area = viewport()->rect();
    QPoint offset;
    for (const QWidget* w = viewport(); w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        area &= w->parentWidget()->rect().translated(-offset);
    }
    return area;
}

void SoftwareStatusGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
    // A refresh of thousands of statuses repaints only the tiles on screen; the others are
    // drawn with their new status when they scroll into view.
    if (topLeft == bottomRight && !QAccessible::isActive() && !visualRect(topLeft).intersects(shownArea()))
        return;
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void SoftwareStatusGrid::scrollTo(const QModelIndex& index, ScrollHint) {
    // The page's scroll area shows the tile the keyboard moved to.
    const QRect tile = visualRect(index);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (!scroll->widget())
                return;
            const QPoint inContent = viewport()->mapTo(scroll->widget(), tile.center());
            scroll->ensureVisible(inContent.x(), inContent.y(), tile.width() / 2 + rowSpacing,
                                  tile.height() / 2 + rowSpacing);
            return;
        }
    }
}

} // namespace kavoro
