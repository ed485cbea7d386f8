/*
 * Keeps three things in step: the controller's search text, category and selected item; the list's
 * highlighted row; and the detail shown beside it. User input goes to the controller first, and
 * its change signals then drive the refresh methods, so a change made in code takes the same path
 * as a click. Rows come from the library through a source model and a filter model. Because the
 * refreshes themselves disturb the list's selection, m_syncing marks those moments and keeps them
 * from being taken for a user's choice.
 */
#include "views/software/SoftwareListView.h"

#include "services/SoftwareLibrary.h"
#include "ui/Theme.h"
#include "utilities/OnTask.h"
#include "viewmodels/SoftwareFilterModel.h"
#include "viewmodels/SoftwareListModel.h"
#include "views/components/AlertBox.h"
#include "views/components/Divider.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/components/PartialRepaintListView.h"
#include "views/components/SymbolLabel.h"
#include "views/software/CategoryChip.h"
#include "views/software/CategoryChipStrip.h"
#include "views/software/SoftwareDetailView.h"
#include "views/software/SoftwareRowDelegate.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kavoro {

SoftwareListView::SoftwareListView(QWidget* parent)
    : SoftwareListView(SoftwareListViewModel::sharedServices(), parent) {}

SoftwareListView::SoftwareListView(SoftwareListViewModel::Services services, QWidget* parent)
    : QWidget(parent), m_viewModel(std::make_shared<SoftwareListViewModel>(services)) {
    setObjectName(QStringLiteral("softwareListView"));

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("softwareListColumn"));
    left->setFixedWidth(200);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchBox = new QWidget(left);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setAttribute(Qt::WA_StyledBackground);
    // A ring around the whole box while its field has the keyboard focus.
    searchBox->setStyleSheet(QStringLiteral("#searchBox { background: %1; border-radius: 8px;"
                                            " border: %2px solid transparent; }"
                                            "#searchBox[focused=\"true\"] { border-color: %3; }")
                                 .arg(Theme::css(Theme::controlBackground()))
                                 .arg(Theme::focusRingWidth)
                                 .arg(Theme::css(Theme::focusRing())));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(6, 6, 6, 6);
    searchRow->addWidget(
        new SymbolLabel(QStringLiteral("magnifyingglass"), 14, Theme::secondaryLabel(), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("搜索软件..."));
    m_search->setAccessibleName(QStringLiteral("搜索软件"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    searchRow->addWidget(m_search, 1);
    // The signal covers the whole application, so this also runs for focus moves elsewhere; the
    // comparison below skips the restyling when the box's state is unchanged.
    connect(qApp, &QApplication::focusChanged, searchBox, [this, searchBox](QWidget*, QWidget* now) {
        const bool focused = now == m_search;
        if (searchBox->property("focused").toBool() == focused)
            return;
        searchBox->setProperty("focused", focused);
        // A style sheet rule that tests a property is not evaluated again when the property
        // changes; unpolishing and polishing makes the ring appear or vanish.
        searchBox->style()->unpolish(searchBox);
        searchBox->style()->polish(searchBox);
    });
    auto* searchOuter = new QVBoxLayout;
    searchOuter->setContentsMargins(12, 8, 12, 0);
    searchOuter->addWidget(searchBox);
    column->addLayout(searchOuter);

    auto* chipStrip = new CategoryChipStrip(left);
    // The chips hold a plain pointer and so do not own the controller; the page's m_viewModel
    // keeps it alive while they can be clicked.
    SoftwareListViewModel* vm = m_viewModel.get();
    auto* all =
        new CategoryChip(QStringLiteral("全部"), true, [vm] { vm->setSelectedCategory(std::nullopt); });
    all->setObjectName(QStringLiteral("chip_all"));
    m_chips.append(all);
    chipStrip->addChip(all);
    // The chip of category i lands at position i + 1, after the one for all categories.
    // refreshChips() relies on this order.
    for (SoftwareCategory category : allSoftwareCategories()) {
        auto* chip = new CategoryChip(displayName(category), false,
                                      [vm, category] { vm->setSelectedCategory(category); });
        chip->setObjectName(QStringLiteral("chip_") + rawValue(category));
        m_chips.append(chip);
        chipStrip->addChip(chip);
    }
    column->addWidget(chipStrip);

    column->addWidget(new Divider(Qt::Horizontal, left));

    m_model = new SoftwareListModel(this);
    m_filter = new SoftwareFilterModel(m_model, this);
    auto* list = new PartialRepaintListView(left);
    // An arrived picture redraws its own row only.
    list->setRepaintOnlyRoles({SoftwareListModel::iconRole});
    m_list = list;
    m_list->setObjectName(QStringLiteral("softwareList"));
    m_list->setAccessibleName(QStringLiteral("软件列表"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row has the same height, so the list lays out thousands of rows without asking each.
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new SoftwareRowDelegate(m_list));
    // The model has to be set before the selection signal is connected below, because setModel()
    // gives the list a new selection model.
    m_list->setModel(m_filter);
    // Transparent with a 4-point inset, set directly: a style sheet would route every row's
    // layout and paint through the style sheet engine.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    auto* listInset = new QVBoxLayout;
    listInset->setContentsMargins(4, 4, 4, 4);
    listInset->addWidget(m_list);
    column->addLayout(listInset, 1);

    auto* verticalDivider = new Divider(Qt::Vertical, this);

    m_detailArea = new QWidget(this);
    m_detailArea->setObjectName(QStringLiteral("softwareDetailArea"));
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(left);
    layout->addWidget(verticalDivider);
    layout->addWidget(m_detailArea, 1);

    connect(m_search, &QLineEdit::textChanged, vm, &SoftwareListViewModel::setSearchText);
    // The text is written back only when it differs, which is the case when code changed it. After
    // typing, both are equal, so the cursor stays put and no loop starts.
    connect(vm, &SoftwareListViewModel::searchTextChanged, this, [this] {
        if (m_search->text() != m_viewModel->searchText())
            m_search->setText(m_viewModel->searchText());
        refreshFilter();
    });
    connect(vm, &SoftwareListViewModel::selectedCategoryChanged, this, [this] {
        refreshChips();
        refreshFilter();
    });
    connect(&m_viewModel->library(), &SoftwareLibrary::listReplaced, this, &SoftwareListView::refreshRows);
    connect(vm, &SoftwareListViewModel::selectedSoftwareChanged, this, [this] {
        syncSelection();
        showDetail();
    });
    connect(vm, &SoftwareListViewModel::showUserSwitchedAlertChanged, this,
            &SoftwareListView::showUserSwitchedAlert);
    // Handles clicks and keyboard moves. Changes made by the refresh methods arrive here too and
    // are dropped while m_syncing is set; otherwise a row leaving the list would clear the
    // controller's selection.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        selectId(highlightedId());
    });

    // The waiting task holds no share of the controller. Once it runs, the locked pointer keeps
    // the controller alive until loadData() has finished, even if the page goes away meanwhile.
    const std::weak_ptr<SoftwareListViewModel> weakVm = m_viewModel;
    onTask(this, [weakVm]() -> QCoro::Task<> {
        if (const auto vm = weakVm.lock())
            co_await vm->loadData();
    });
    // Shows what the library already holds and fills the detail area without waiting for the load;
    // later lists arrive through listReplaced.
    refreshRows();
    showDetail();
}

// Reads the filter model, so hidden items are missing and the order is the one on screen.
QStringList SoftwareListView::rowIds() const {
    QStringList ids;
    for (int i = 0; i < m_filter->rowCount(); ++i)
        ids << m_filter->index(i, 0).data(SoftwareListModel::idRole).toString();
    return ids;
}

QString SoftwareListView::highlightedId() const {
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data(SoftwareListModel::idRole).toString();
}

// Two cases give an invalid index: an id that the source model does not have, and a row that the
// filter hides, for which mapFromSource() finds no counterpart.
QModelIndex SoftwareListView::rowIndex(const QString& id) const {
    const int row = m_model->rowOf(id);
    return row < 0 ? QModelIndex() : m_filter->mapFromSource(m_model->index(row));
}

void SoftwareListView::selectId(const QString& id) {
    // The whole list, not the filtered one, decides which item an id names.
    m_viewModel->setSelectedSoftware(id.isEmpty() ? nullptr : m_viewModel->library().item(id));
    // Brings the highlight into line even when the controller's selection did not change and no
    // signal came.
    syncSelection();
}

void SoftwareListView::refreshRows() {
    // The keyboard's place survives a new list when its item is still there.
    const QString current = m_list->currentIndex().data(SoftwareListModel::idRole).toString();
    m_syncing = true;
    // Replacing the items can drop the selection and the current index, so the id was read
    // beforehand and the guard is up.
    m_model->setItems(m_viewModel->library().items());
    if (const QModelIndex index = rowIndex(current); index.isValid())
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_syncing = false;
    // Called after the guard is lowered, as it raises and lowers the same plain flag itself. If
    // the selected item's row is shown, the keyboard's place moves there; the place restored above
    // lasts when nothing is selected or that row is hidden.
    syncSelection();
}

void SoftwareListView::refreshFilter() {
    // Rows that the filter hides leave the list's selection; the controller's stays.
    m_syncing = true;
    // With item A selected, a search that hides A empties the list's selection, but the controller
    // keeps A and its detail stays open. Clearing the search lets syncSelection() highlight A
    // again.
    m_filter->setSearchText(m_viewModel->searchText());
    m_filter->setCategory(m_viewModel->selectedCategory());
    m_syncing = false;
    syncSelection();
}

// Copies the controller's selection to the list, not the other way round. The flag is a plain bool
// that ends up false, so a caller that needs its own guard must finish with it before calling
// this.
void SoftwareListView::syncSelection() {
    m_syncing = true;
    const AISoftwarePtr selected = m_viewModel->selectedSoftware();
    const QModelIndex index = selected ? rowIndex(selected->id()) : QModelIndex();
    QItemSelectionModel* selection = m_list->selectionModel();
    if (index.isValid()) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        // Moves the keyboard's place along, so that arrow keys continue from the selected row. In
        // the other branch clearSelection() leaves that place where it was.
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else {
        selection->clearSelection();
    }
    m_syncing = false;
}

// Swaps the content of the detail area, or returns early when it already fits. Items are compared
// by pointer: a different object gets a new page even if its id is the same. The second test keeps
// an existing placeholder, while on the first call there is no content yet and one is built.
void SoftwareListView::showDetail() {
    const AISoftwarePtr selected = m_viewModel->selectedSoftware();
    if (m_detail && selected && m_detail->software() == selected)
        return;
    if (!m_detail && !selected && m_detailContent)
        return;
    if (m_detailContent) {
        // Hidden at once, since deletion waits for the event loop and the layout would otherwise
        // give room to both widgets. The delay also lets code of the old page that is still
        // running return.
        m_detailContent->hide();
        m_detailContent->deleteLater();
    }
    if (selected) {
        m_detail = new SoftwareDetailView(selected, m_viewModel, m_detailArea);
        m_detailContent = m_detail.data();
    } else {
        // The old page still exists until its deferred deletion, so the pointer is cleared by hand
        // for detail() to report null right away.
        m_detail = nullptr;
        auto* placeholder =
            new EmptyPlaceholder(QStringLiteral("选择一个软件"), QStringLiteral("cpu"),
                                 QStringLiteral("从左侧列表中选择一个 AI 软件查看详情"), m_detailArea);
        placeholder->setObjectName(QStringLiteral("softwarePlaceholder"));
        m_detailContent = placeholder;
    }
    m_detailLayout->addWidget(m_detailContent);
    // A child created after its parent became visible starts out hidden, so it is shown
    // explicitly.
    m_detailContent->show();
}

void SoftwareListView::refreshChips() {
    const std::optional<SoftwareCategory> category = m_viewModel->selectedCategory();
    // Exactly one chip ends up selected if the category is in the list: with none chosen, no
    // comparison below matches; with the third category, all[2] selects m_chips[3].
    m_chips[0]->setSelected(!category.has_value());
    const QList<SoftwareCategory>& all = allSoftwareCategories();
    for (int i = 0; i < all.size(); ++i)
        m_chips[i + 1]->setSelected(category == all[i]);
}

void SoftwareListView::showUserSwitchedAlert() {
    // The signal also comes when the flag is lowered, as the handler below does on closing, and
    // must not open a box then. A box that still exists is not doubled.
    if (!m_viewModel->showUserSwitchedAlert() || m_userSwitchedAlert)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("userSwitchedAlert"));
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("账号已切换"));
    box->setText(QStringLiteral("账号已切换"));
    box->setInformativeText(
        QStringLiteral("检测到登录账号发生变更，已停止相关服务并清除旧配置。请对已安装的软件重新点击"
                       "「配置」以使用当前账号。"));
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("我知道了"), QMessageBox::AcceptRole);
    const std::weak_ptr<SoftwareListViewModel> weakVm = m_viewModel;
    // Runs however the box is closed, by its button or by Escape, so the flag is lowered in each
    // case. The weak pointer keeps an open box from prolonging the controller's life.
    connect(box, &QMessageBox::finished, box, [box, weakVm] {
        if (const auto vm = weakVm.lock())
            vm->setShowUserSwitchedAlert(false);
        box->deleteLater();
    });
    AlertBox::keepLinesWhole(box);
    m_userSwitchedAlert = box;
    // Returns immediately, unlike exec(), so the signal handler that led here is not held up; the
    // answer arrives through finished.
    box->open();
}

} // namespace kavoro
