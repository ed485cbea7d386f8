/*
 * Narrows a change of one item to a repaint of that item when the changed roles are all registered
 * as repaint-only; other changes take QListView's usual path.
 */
#include "views/components/PartialRepaintListView.h"

#include <algorithm>

namespace kavoro {

PartialRepaintListView::PartialRepaintListView(QWidget* parent) : QListView(parent) {}

void PartialRepaintListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles) {
    // An empty role list means that anything may have changed, and all_of() would be true for it,
    // hence the separate test.
    const bool repaintOnly = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [this](int role) {
        return m_repaintOnlyRoles.contains(role);
    });
    if (repaintOnly && topLeft == bottomRight && topLeft.isValid()) {
        update(topLeft);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

} // namespace kavoro
