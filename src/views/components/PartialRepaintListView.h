#pragma once

#include <QList>
#include <QListView>

namespace kavoro {

// A list view that repaints only the item whose data changed when the change is to roles that
// alter what the item draws but neither its size nor what a screen reader reads (a picture
// that has arrived). Qt's list view repaints its whole viewport for any change.
class PartialRepaintListView : public QListView {
    Q_OBJECT

public:
    explicit PartialRepaintListView(QWidget* parent = nullptr);

    void setRepaintOnlyRoles(const QList<int>& roles) { m_repaintOnlyRoles = roles; }

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    QList<int> m_repaintOnlyRoles;
};

} // namespace kavoro
