/*
 * Answers the accessible-text role with the dashboard tile's name, or an invalid variant when the
 * row has no item; SoftwareListModel answers the other roles.
 */
#include "viewmodels/SoftwareTileModel.h"

#include "viewmodels/DashboardContent.h"

namespace kavoro {

QVariant SoftwareTileModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::AccessibleTextRole) {
        const AISoftwarePtr software = item(index.row());
        return software ? QVariant(DashboardContent::tile(*software).accessibleName()) : QVariant();
    }
    return SoftwareListModel::data(index, role);
}

} // namespace kavoro
