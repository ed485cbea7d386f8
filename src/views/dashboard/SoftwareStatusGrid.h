#pragma once

#include <QListView>

namespace kavoro {

// The dashboard's grid of status tiles: three columns of equal width with 8 points between
// them and 12 between rows, row by row in model order. It is as tall as all its rows and
// scrolls with the page around it: a wheel turn and the keyboard's moves scroll the page, and
// a status change redraws its tile only while the tile is on screen.
class SoftwareStatusGrid : public QListView {
    Q_OBJECT

public:
    static constexpr int columns = 3;
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 12;

    explicit SoftwareStatusGrid(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = {}) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void wheelEvent(QWheelEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    int tileWidth() const;
    void updateHeight();
    // The part of the viewport that the page's scroll area shows.
    QRect shownArea() const;

    // Asked for at every status change: measured once.
    int m_tileHeight;
};

} // namespace kavoro
