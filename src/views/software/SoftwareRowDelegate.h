#pragma once

#include <QStyledItemDelegate>

namespace kavoro {

// Draws one row of the software list from its model data (SoftwareListModel): the icon (its
// picture once the model has it, the symbol until then and without one), the name in bold with
// the status text below it in the status colour, and a dot in the status colour at the end; the
// selected row on a tinted background, the keyboard's current row with a focus ring. Rows are painted, not
// widgets, so a list of thousands costs only what shows.
class SoftwareRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int iconSize = 28;

    explicit SoftwareRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintIcon(QPainter* painter, const QRect& frame, const QModelIndex& index) const;
};

} // namespace kavoro
