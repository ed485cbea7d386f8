#pragma once

#include "models/SoftwareCategory.h"

#include <QSortFilterProxyModel>
#include <QString>

#include <optional>

namespace kavoro {

class SoftwareListModel;

// The rows of the software list that pass the page's search text and category, in list order.
class SoftwareFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit SoftwareFilterModel(SoftwareListModel* source, QObject* parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    std::optional<SoftwareCategory> category() const { return m_category; }
    void setCategory(std::optional<SoftwareCategory> category);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    SoftwareListModel* m_source;
    QString m_searchText;
    QString m_loweredSearchText;
    std::optional<SoftwareCategory> m_category;
};

} // namespace kavoro
