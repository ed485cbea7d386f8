#pragma once

#include "viewmodels/SoftwareListViewModel.h"
#include "views/software/SoftwareDetailView.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QListView;

class QVBoxLayout;

namespace kavoro {

class CategoryChip;
class SoftwareDetailView;
class SoftwareFilterModel;
class SoftwareListModel;

// The "AI 软件" page: search field, category chips and the list of software items beside the
// selected item's detail or a placeholder. It owns the page's controller and loads the
// catalog through it each time it is shown.
class SoftwareListView : public QWidget {
    Q_OBJECT

public:
    explicit SoftwareListView(QWidget* parent = nullptr);
    explicit SoftwareListView(SoftwareListViewModel::Services services, QWidget* parent = nullptr);

    std::shared_ptr<SoftwareListViewModel> viewModel() const { return m_viewModel; }
    QListView* list() const { return m_list; }
    SoftwareListModel* listModel() const { return m_model; }
    SoftwareFilterModel* filterModel() const { return m_filter; }
    QLineEdit* searchField() const { return m_search; }
    QList<CategoryChip*> chips() const { return m_chips; }
    // The detail page, or null while the placeholder shows.
    SoftwareDetailView* detail() const { return m_detail; }
    QMessageBox* userSwitchedAlert() const { return m_userSwitchedAlert; }

    // The ids of the rows, in order, and the id of the highlighted row ("" for none).
    QStringList rowIds() const;
    QString highlightedId() const;
    // The shown row of `id` (an index of the list's model), invalid when filtered out.
    QModelIndex rowIndex(const QString& id) const;
    // Selects the row of `id` as a click would; "" clears the selection.
    void selectId(const QString& id);

private:
    void refreshRows();
    void refreshFilter();
    void syncSelection();
    void showDetail();
    void refreshChips();
    void showUserSwitchedAlert();

    std::shared_ptr<SoftwareListViewModel> m_viewModel;
    QLineEdit* m_search = nullptr;
    QList<CategoryChip*> m_chips;
    SoftwareListModel* m_model = nullptr;
    SoftwareFilterModel* m_filter = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_detailArea = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_detailContent;
    QPointer<SoftwareDetailView> m_detail;
    QPointer<QMessageBox> m_userSwitchedAlert;
    bool m_syncing = false;
};

} // namespace kavoro
