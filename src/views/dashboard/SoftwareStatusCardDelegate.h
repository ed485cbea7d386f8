#pragma once

#include <QStyledItemDelegate>

namespace kavoro {

// Draws one software tile of the dashboard from its model data (SoftwareTileModel): the
// item's symbol, name and status with a dot in the status colour, on a rounded panel; the
// keyboard's current tile with a focus ring. Tiles are painted, not widgets, so thousands
// cost only what shows.
class SoftwareStatusCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit SoftwareStatusCardDelegate(QObject* parent = nullptr);

    // Every tile has this height.
    static int tileHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kavoro
