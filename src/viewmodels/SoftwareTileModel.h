#pragma once

#include "viewmodels/SoftwareListModel.h"

namespace kavoro {

// The software items as the dashboard's status tiles: the rows and roles of the software
// list, read by a screen reader as the tile shows them ("Ollama：运行中"). A status change
// redraws its own tile only.
class SoftwareTileModel : public SoftwareListModel {
    Q_OBJECT

public:
    using SoftwareListModel::SoftwareListModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace kavoro
