/*
 * Narrows the software list to the rows that match a search text and a category, leaving the test
 * itself to the source model; each setter stores its criterion first and then has the rows tested
 * again.
 */
#include "viewmodels/SoftwareFilterModel.h"

#include "viewmodels/SoftwareListModel.h"

#include <QLocale>

namespace kavoro {

SoftwareFilterModel::SoftwareFilterModel(SoftwareListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    setSourceModel(source);
    // A status change is one row's data, never a reason to filter every row again.
    setDynamicSortFilter(false);
}

void SoftwareFilterModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Lowered once per search rather than per row, and before invalidateFilter(), which tests rows
    // with it.
    m_loweredSearchText = QLocale().toLower(text);
    invalidateFilter();
}

void SoftwareFilterModel::setCategory(std::optional<SoftwareCategory> category) {
    if (category == m_category)
        return;
    m_category = category;
    invalidateFilter();
}

bool SoftwareFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid())
        return false;
    return m_source->passes(sourceRow, m_searchText, m_loweredSearchText, m_category);
}

} // namespace kavoro
