/*
 * Builds the dashboard page once and then keeps it in step with its view model. The constructor
 * creates cards, tiles and chart in a scrolling column, connects the view model's two signals to
 * refreshStats() and refreshTiles(), and hands the load to onTask(). Figures flow from the stats
 * through DashboardContent into the cards and the chart, the software list through m_tileModel
 * into the grid. Refreshing changes values in place and creates no cards.
 */
#include "views/dashboard/DashboardView.h"

#include "ui/Theme.h"
#include "utilities/OnTask.h"
#include "viewmodels/DashboardContent.h"
#include "viewmodels/SoftwareTileModel.h"
#include "views/dashboard/SoftwareStatusGrid.h"
#include "views/dashboard/StatusCardView.h"
#include "views/dashboard/UsageChartView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavoro {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = Theme::font(Theme::TextStyle::title3);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

DashboardView::DashboardView(QWidget* parent) : DashboardView(DashboardViewModel::sharedServices(), parent) {}

// The services are moved into a view model of the page's own; the other constructor comes here
// with the shared ones.
DashboardView::DashboardView(DashboardViewModel::Services services, QWidget* parent)
    : QWidget(parent), m_viewModel(std::make_shared<DashboardViewModel>(std::move(services))) {
    setObjectName(QStringLiteral("dashboardView"));
    setWindowTitle(QStringLiteral("仪表盘"));
    setAccessibleName(QStringLiteral("仪表盘"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(16);
    // The number of cards is settled here, from the stats before any load. refreshStats() later
    // pairs cards and values by position, so cards() must keep its order and must not return more
    // entries.
    for (const DashboardContent::StatusCard& card : DashboardContent::cards(m_viewModel->stats())) {
        auto* view = new StatusCardView(card.title, card.value, card.icon, Theme::color(card.color), content);
        // The size is read before the card is appended, so the names start at statusCard_0.
        view->setObjectName(QStringLiteral("statusCard_%1").arg(m_cards.size()));
        // The same stretch for each card shares the row's width out evenly.
        cardRow->addWidget(view, 1);
        m_cards.append(view);
    }
    column->addLayout(cardRow);

    auto* software = new QVBoxLayout;
    software->setSpacing(12);
    QLabel* softwareHeading = heading(DashboardContent::softwareHeading(), content);
    softwareHeading->setObjectName(QStringLiteral("softwareHeading"));
    software->addWidget(softwareHeading);
    m_tileModel = new SoftwareTileModel(this);
    m_tileGrid = new SoftwareStatusGrid(content);
    m_tileGrid->setObjectName(QStringLiteral("softwareStatusGrid"));
    m_tileGrid->setAccessibleName(DashboardContent::softwareHeading());
    m_tileGrid->setModel(m_tileModel);
    software->addWidget(m_tileGrid);
    column->addLayout(software);

    auto* usage = new QVBoxLayout;
    usage->setSpacing(12);
    QLabel* usageHeading = heading(DashboardContent::usageHeading(), content);
    usageHeading->setObjectName(QStringLiteral("usageHeading"));
    usage->addWidget(usageHeading);
    m_chart = new UsageChartView(content);
    usage->addWidget(m_chart);
    column->addLayout(usage);
    // Takes the spare height on a tall window, so the sections stay together at the top.
    column->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which suits a page without a horizontal scroll
    // bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAccessibleName(QStringLiteral("仪表盘"));
    // The page itself takes the keyboard focus (its arrow keys scroll), so it shows it.
    m_scroll->setStyleSheet(Theme::focusRingCss(QStringLiteral("QScrollArea#dashboardScroll")));
    // The scroll area takes ownership of the content, which was created without a parent.
    m_scroll->setWidget(content);
    // The panels are drawn on the control background, so the page sits on the window's.
    m_scroll->viewport()->setAutoFillBackground(true);
    QPalette palette = m_scroll->viewport()->palette();
    palette.setColor(QPalette::Window, Theme::windowBackground());
    m_scroll->viewport()->setPalette(palette);
    // Must come after setWidget(), which switches the content's background filling on; left on, it
    // would cover the viewport's colour.
    content->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    DashboardViewModel* vm = m_viewModel.get();
    // Connected before the load is started, so none of its changes is missed.
    connect(vm, &DashboardViewModel::statsChanged, this, &DashboardView::refreshStats);
    connect(vm, &DashboardViewModel::softwareListChanged, this, &DashboardView::refreshTiles);

    // The task captures a weak pointer, so waiting to run does not keep the view model alive. Once
    // it runs, the locked pointer is a local of the coroutine and holds the view model while
    // loadData() is awaited, even if the page goes away meanwhile.
    const std::weak_ptr<DashboardViewModel> weakVm = m_viewModel;
    onTask(this, [weakVm]() -> QCoro::Task<> {
        if (const auto vm = weakVm.lock())
            co_await vm->loadData();
    });
    // Shows what the view model holds already, without waiting for a signal.
    refreshStats();
    refreshTiles();
}

void DashboardView::refreshStats() {
    const DashboardStats& stats = m_viewModel->stats();
    const QList<DashboardContent::StatusCard> cards = DashboardContent::cards(stats);
    for (int i = 0; i < cards.size(); ++i)
        m_cards[i]->setValue(cards[i].value);
    // The chart gets its columns from the same stats as the cards, so both show one state.
    m_chart->setColumns(DashboardContent::usageColumns(stats.weeklyUsage));
}

void DashboardView::refreshTiles() {
    // The tiles follow their items' statuses by themselves; only another list replaces them,
    // and the keyboard's place survives when its item is still there.
    const QList<AISoftwarePtr> list = m_viewModel->softwareList();
    if (m_tileModel->showsItems(list))
        return;
    // Remembered by id and before the list is replaced, because the item may stand in another row
    // afterwards: if it moves from row 2 to row 0, the current index follows it there. Without a
    // current index the id is empty.
    const QString current = m_tileGrid->currentIndex().data(SoftwareListModel::idRole).toString();
    m_tileModel->setItems(list);
    // A negative row means there was no current item or it is gone, and nothing is restored.
    // NoUpdate moves the current index without selecting the tile.
    if (const int row = current.isEmpty() ? -1 : m_tileModel->rowOf(current); row >= 0)
        m_tileGrid->selectionModel()->setCurrentIndex(m_tileModel->index(row), QItemSelectionModel::NoUpdate);
}

} // namespace kavoro
