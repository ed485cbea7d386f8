/*
 * Opens the dashboard page against the dev service and checks what a user can see, hear through a
 * screen reader or reach with the keyboard. Each test fills a Page first: items go into the
 * software library and canned token replies into the service. Then open() builds and shows the
 * view, which starts loading by itself, and loaded() waits for the usage to arrive. After that the
 * tests read card texts, accessible names, tile and bar geometry and single pixels of grabbed
 * images. The replies have to be in place before open(), or the first load misses them. The saved
 * screenshots are for people to look at; no assertion reads them.
 */
#include "views/dashboard/DashboardView.h"

#include "support/TestLibrary.h"

#include "services/APIService.h"
#include "services/SoftwareStore.h"
#include "services/TokenAPIService.h"
#include "support/TokenReplies.h"
#include "support/UiTestSupport.h"
#include "ui/Theme.h"
#include "viewmodels/SoftwareListHarness.h"
#include "viewmodels/SoftwareTileModel.h"
#include "views/dashboard/SoftwareStatusGrid.h"
#include "views/dashboard/StatusCardView.h"
#include "views/dashboard/UsageChartColumn.h"
#include "views/dashboard/UsageChartView.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using test::DevServiceProcess;

// Asks Qt's accessibility layer rather than the widget, so the result is what assistive software
// gets. A widget without an interface gives an empty string, which fails a comparison instead of
// crashing.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// What a screen reader reads of the tiles, in grid order.
QStringList tileNames(DashboardView& view) {
    QStringList names;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view.tileGrid());
    // The grid's null check sits in the loop condition, so a grid without an accessible interface
    // gives an empty list.
    for (int i = 0; grid && i < grid->childCount(); ++i)
        names << grid->child(i)->text(QAccessible::Name);
    return names;
}

// The rectangle is in the coordinates of the grid's viewport. It has to be translated before it is
// compared with anything on the surrounding page.
QRect tileRect(DashboardView& view, int row) {
    return view.tileGrid()->visualRect(view.tileModel()->index(row));
}

// The order is that of view.cards(): installed programs, running programs, token balance, tokens
// used today.
QStringList cardValues(DashboardView& view) {
    QStringList values;
    for (StatusCardView* card : view.cards())
        values << card->value();
    return values;
}

// The dashboard page on the dev service, with a status store of its own.
struct Page {
    test::SoftwareListHarness harness;
    // Needs harness.api, so it stays declared after harness. The view comes last because its view
    // model works with both members above it.
    TokenAPIService tokens{harness.api};
    std::unique_ptr<DashboardView> view;

    Page() {
        harness.dev.reset();
        harness.dev.signIn(harness.keychain);
    }
    ~Page() {
        // A load still in progress can keep the view model alive after the view is gone. The weak
        // pointer watches for its end without prolonging it, and the wait holds back the
        // destruction of tokens and harness until nothing uses them.
        std::weak_ptr<DashboardViewModel> controller = view ? view->viewModel() : nullptr;
        view.reset();
        test::waitUntil([&] { return controller.expired(); }, std::chrono::seconds(20));
    }

    // The path is given without its "/api/v1" prefix here, whereas requests() is asked with the
    // full path.
    void reply(const QString& path, int status, const QByteArray& body) {
        DevServiceProcess::Reply r;
        r.path = QStringLiteral("/api/v1") + path;
        r.status = status;
        r.body = body;
        harness.dev.setReply(r);
    }
    // `weekly` is pasted into the body as it stands, so it must be the text of a JSON array. An
    // empty array would leave loaded() waiting until it times out, because that needs at least one
    // day of usage.
    void serveTokens(qint64 total, qint64 today, const QByteArray& weekly) {
        reply("/token/balance", 200,
              QStringLiteral(R"({"code":0,"message":"ok","data":{"totalBalance":%1,"usedToday":%2,)"
                             R"("usedThisMonth":0}})")
                  .arg(total)
                  .arg(today)
                  .toUtf8());
        reply("/token/usage/weekly", 200, R"({"code":0,"message":"ok","data":)" + weekly + "}");
    }
    void failTokens() {
        reply("/token/balance", 500, "down");
        reply("/token/usage/weekly", 500, "down");
    }
    void addItem(const QString& id, const QString& name, SoftwareStatus status, const QString& icon) {
        test::addItem(*harness.library, id, name, status, icon);
    }

    // Without the software load the tiles are just the items a test added through addItem(). With
    // it, the view model fills the library from the served catalog.
    void open(bool withSoftwareLoad = false) {
        view = std::make_unique<DashboardView>(
            DashboardViewModel::Services{tokens, *harness.library, withSoftwareLoad});
        view->resize(900, 760);
        view->show();
    }
    // Seeing the request is not enough, since its reply may still be on the way. The second
    // condition holds once the reply has reached the view model's stats.
    bool loaded(int requests = 1) {
        return test::waitUntil([&] {
            return harness.dev.requests(QStringLiteral("/api/v1/token/usage/weekly")).size() >= requests &&
                   !view->viewModel()->stats().weeklyUsage.isEmpty();
        });
    }
};

// Seven days whose peak, 1500, comes first; 750 is exactly half of it and one day is zero. The bar
// heights expected below follow from these three values.
const QByteArray week = R"([{"date":"2024-05-01","tokens":1500},{"date":"2024-05-02","tokens":750},)"
                        R"({"date":"2024-05-03","tokens":0},{"date":"2024-05-04","tokens":1200},)"
                        R"({"date":"2024-05-05","tokens":300},{"date":"2024-05-06","tokens":980},)"
                        R"({"date":"2024-05-07","tokens":60}])";

TEST(DashboardView, EmptyPageShowsZerosNoTilesAndTheEmptyChartText) {
    Page page;
    page.failTokens();
    page.open();
    ASSERT_TRUE(test::waitUntil(
        [&] { return page.harness.dev.requests(QStringLiteral("/api/v1/token/usage/weekly")).size() == 1; }));
    // A failed load changes nothing on the page that could be waited for, so the event loop gets a
    // moment to deliver the error replies before the zeros are checked.
    test::spin(std::chrono::milliseconds(100));
    DashboardView& view = *page.view;
    EXPECT_EQ(cardValues(view), (QStringList{"0", "0", "0", "0"}));
    EXPECT_EQ(view.tileModel()->rowCount(), 0);
    EXPECT_EQ(view.tileGrid()->height(), 0);
    EXPECT_TRUE(view.chart()->isEmptyPanelShown());
    // isVisible() is true only if every ancestor is shown too, so this relies on open() having
    // shown the page.
    EXPECT_TRUE(view.chart()->emptyLabel()->isVisible());
    EXPECT_EQ(view.chart()->emptyLabel()->text(), QStringLiteral("暂无用量数据"));
    EXPECT_GE(view.chart()->emptyLabel()->height(), UsageChartView::emptyMinimumHeight);
    EXPECT_FALSE(view.chart()->chartPanel()->isVisible());
    EXPECT_TRUE(view.chart()->columns().isEmpty());
    // Both headings stay, the grid is just empty.
    EXPECT_EQ(view.findChild<QLabel*>("softwareHeading")->text(), QStringLiteral("软件状态"));
    EXPECT_EQ(view.findChild<QLabel*>("usageHeading")->text(), QStringLiteral("近 7 天 Token 用量"));
    EXPECT_TRUE(view.findChild<QLabel*>("softwareHeading")->isVisible());
    EXPECT_EQ(view.windowTitle(), QStringLiteral("仪表盘"));
    view.grab().save(test::screenshotPath(QStringLiteral("dashboard-empty.png")));
}

TEST(DashboardView, FiguresTilesAndChart) {
    Page page;
    page.addItem("ollama", "Ollama", SoftwareStatus::running, "cpu");
    page.addItem("crewai", "CrewAI", SoftwareStatus::upgrading, "person.3.fill");
    page.addItem("hermes", "Hermes Agent", SoftwareStatus::error, "bolt.fill");
    page.addItem("stable-diffusion", "Stable Diffusion", SoftwareStatus::notInstalled, "photo");
    page.addItem("openclaw", "OpenClaw", SoftwareStatus::installed, "terminal");
    page.serveTokens(2500000, 1200, week);
    page.open();
    ASSERT_TRUE(page.loaded());
    DashboardView& view = *page.view;

    // Every status but notInstalled counts as installed: running, upgrading, error and installed
    // make 4 of the 5 items. The upgrading program does not count as running. Large figures are
    // shortened to one decimal, 2500000 to "2.5M" and 1200 to "1.2K".
    EXPECT_EQ(cardValues(view), (QStringList{"4", "1", "2.5M", "1.2K"}));
    const QStringList cardNames = {"已安装软件：4", "运行中：1", "Token 余额：2.5M", "今日消耗：1.2K"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(accessibleName(view.cards()[i]), cardNames[i]);
    // The four cards share the width equally.
    EXPECT_NEAR(view.cards()[0]->width(), view.cards()[3]->width(), 1);

    // The tiles keep the order in which the items were added, and each name joins the program's
    // name and its status text.
    EXPECT_EQ(tileNames(view), (QStringList{"Ollama：运行中", "CrewAI：升级中", "Hermes Agent：异常",
                                            "Stable Diffusion：未安装", "OpenClaw：已安装"}));
    EXPECT_EQ(accessibleName(view.tileGrid()), QStringLiteral("软件状态"));
    // Three columns, row by row, sharing the width with 8 points between them.
    ASSERT_EQ(view.tileModel()->rowCount(), 5);
    EXPECT_EQ(tileRect(view, 0).y(), tileRect(view, 2).y());
    // Five items fill the rows as 0, 1, 2 and 3, 4, so tile 3 starts the second row under tile 0.
    // QRect::bottom() is the last pixel inside the rectangle, one less than y plus height, hence
    // the corrections by one here and below.
    EXPECT_GT(tileRect(view, 3).y(), tileRect(view, 0).bottom() + SoftwareStatusGrid::rowSpacing - 1);
    EXPECT_EQ(tileRect(view, 3).x(), tileRect(view, 0).x());
    EXPECT_EQ(tileRect(view, 0).x(), 0);
    EXPECT_EQ(tileRect(view, 1).x(), tileRect(view, 0).right() + 1 + SoftwareStatusGrid::columnSpacing);
    // Two gaps of 8 take 16 pixels and the rest is split in three, which can leave up to 2 pixels
    // over. A grid 701 wide has 685 to share: 228 per tile and 1 left.
    EXPECT_NEAR(tileRect(view, 2).right(), view.tileGrid()->width() - 1, 2);
    EXPECT_EQ(tileRect(view, 0).width(), tileRect(view, 1).width());
    EXPECT_EQ(view.tileGrid()->height(), tileRect(view, 4).bottom() + 1) << "as tall as its rows";
    // Each tile is drawn: its dot in the status colour at its end.
    const QImage grid = view.tileGrid()->grab().toImage();
    // In the order of the items above: running, upgrading, error, notInstalled, installed.
    const QList<QColor> dots = {Theme::green(), Theme::blue(), Theme::red(), Theme::gray(), Theme::orange()};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QRect tile = tileRect(view, i);
        // Samples one pixel 15 to the left of the tile's last column, at mid height. Widget
        // coordinates index the image directly, which requires a device pixel ratio of 1.
        const QColor dot = grid.pixelColor(tile.right() - 12 - 3, tile.center().y());
        EXPECT_EQ(dot.rgb(), dots[i].rgb());
    }

    const QList<UsageChartColumn*> columns = view.chart()->columns();
    ASSERT_EQ(columns.size(), 7);
    EXPECT_FALSE(view.chart()->isEmptyPanelShown());
    EXPECT_EQ(view.chart()->chartPanel()->height(), UsageChartView::chartHeight);
    // Heights are relative to the peak day: 1500 gets the full 140, 750 gets 750 / 1500 * 140 =
    // 70. A day without usage still gets a bar 4 high, so its column doesn't look missing.
    EXPECT_DOUBLE_EQ(columns[0]->barRect().height(), 140);
    EXPECT_DOUBLE_EQ(columns[1]->barRect().height(), 70);
    EXPECT_DOUBLE_EQ(columns[2]->barRect().height(), 4);
    EXPECT_EQ(columns[0]->column().valueText, QStringLiteral("1.5K"));
    EXPECT_EQ(columns[2]->column().valueText, QStringLiteral("0"));
    // The drawn value is shortened to "1.5K", but a screen reader gets the exact number.
    EXPECT_EQ(accessibleName(columns[0]), QStringLiteral("05/01：1500 Token"));
    for (UsageChartColumn* column : columns) {
        // Bars sit on a common base line, inside the panel.
        EXPECT_DOUBLE_EQ(column->barRect().bottom(), columns[0]->barRect().bottom());
        EXPECT_GE(column->barRect().top(), 0);
        EXPECT_NEAR(column->width(), columns[0]->width(), 1);
    }
    view.grab().save(test::screenshotPath(QStringLiteral("dashboard.png")));

    // The page of the smallest window (900 by 600, less the sidebar): three narrower columns.
    view.resize(690, 600);
    // Lets pending layout work finish, so that the tiles are measured at the new width.
    QCoreApplication::processEvents();
    EXPECT_EQ(tileRect(view, 0).y(), tileRect(view, 2).y());
    EXPECT_NEAR(tileRect(view, 2).right(), view.tileGrid()->width() - 1, 2);
    view.grab().save(test::screenshotPath(QStringLiteral("dashboard-narrow.png")));
}

TEST(DashboardView, AnotherLoadUpdatesTheSameWidgets) {
    Page page;
    page.addItem("ollama", "Ollama", SoftwareStatus::installed, "cpu");
    // Two days now and one day in the second load, so the chart has to drop a column while keeping
    // the other.
    page.serveTokens(100, 1, R"([{"date":"2024-05-01","tokens":10},{"date":"2024-05-02","tokens":20}])");
    page.open();
    ASSERT_TRUE(page.loaded());
    DashboardView& view = *page.view;
    const QList<StatusCardView*> cards = view.cards();
    SoftwareStatusGrid* grid = view.tileGrid();
    SoftwareTileModel* model = view.tileModel();
    // These pointers are kept for comparing identity later. Of the columns only the first may be
    // used after the reload, since the list shrinks.
    const QList<UsageChartColumn*> columns = view.chart()->columns();
    view.activateWindow();
    // A widget gets the keyboard focus only in the active window, so the focus checks need this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.scrollArea()->setFocus();
    ASSERT_TRUE(view.scrollArea()->hasFocus());

    // A status change shows on its tile at once, before any load.
    page.harness.library->items().first()->setStatus(SoftwareStatus::running);
    EXPECT_EQ(tileNames(view), (QStringList{"Ollama：运行中"}));
    page.harness.dev.reset();
    page.serveTokens(3000, 2, R"([{"date":"2024-05-03","tokens":5}])");
    // Awaits the load itself: the usage of the first load is still in the stats and can't tell
    // whether the new figures have come.
    test::await(view.viewModel()->loadData());
    ASSERT_EQ(view.chart()->columns().size(), 1);
    EXPECT_EQ(view.cards(), cards);
    EXPECT_EQ(cardValues(view), (QStringList{"1", "1", "3.0K", "2"}));
    EXPECT_EQ(view.tileGrid(), grid);
    EXPECT_EQ(view.tileModel(), model);
    EXPECT_EQ(tileNames(view), (QStringList{"Ollama：运行中"}));
    // The column widget is reused for the new day instead of being replaced.
    EXPECT_EQ(view.chart()->columns().first(), columns.first());
    EXPECT_TRUE(view.scrollArea()->hasFocus());

    // The keyboard's place among the tiles survives a reload.
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    ASSERT_EQ(grid->currentIndex().row(), 0);
    test::await(view.viewModel()->loadData());
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST(DashboardView, ThousandsOfTilesAreNoWidgetsAndTheKeyboardScrollsThePage) {
    Page page;
    // Even numbers are not installed and odd ones are, so "Program 1999" is installed while 2 and
    // 1996 are not until the test changes them.
    for (int i = 0; i < 2000; ++i)
        page.addItem(QStringLiteral("p%1").arg(i), QStringLiteral("Program %1").arg(i),
                     i % 2 ? SoftwareStatus::installed : SoftwareStatus::notInstalled, "cpu");
    page.serveTokens(100, 1, week);
    page.open();
    ASSERT_TRUE(page.loaded());
    DashboardView& view = *page.view;
    ASSERT_EQ(view.tileModel()->rowCount(), 2000);
    // Nothing per item is a widget: the page has as many widgets as with no items at all.
    EXPECT_LT(view.findChildren<QWidget*>().size(), 100);
    EXPECT_EQ(tileNames(view).size(), 2000);
    EXPECT_EQ(tileNames(view).at(1999), QStringLiteral("Program 1999：已安装"));

    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    SoftwareStatusGrid* grid = view.tileGrid();
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_End);
    // With three columns, tile 1999 is in the second one (1999 = 3 * 666 + 1). Key_Up keeps the
    // column and goes back by three, to 1996.
    ASSERT_EQ(grid->currentIndex().row(), 1999);
    QTest::keyClick(grid, Qt::Key_Up);
    ASSERT_EQ(grid->currentIndex().row(), 1996);
    // The page scrolled to the tile; the grid itself never scrolls.
    EXPECT_GT(view.scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    // Moves the tile from the grid's coordinates to those of the page's visible area.
    // QWidget::mapTo() requires its target to be an ancestor, so the grid has to stay inside the
    // scroll area.
    const QRect tile =
        tileRect(view, 1996).translated(grid->viewport()->mapTo(view.scrollArea()->viewport(), QPoint()));
    EXPECT_TRUE(view.scrollArea()->viewport()->rect().contains(tile));

    // A status far off screen changes the tile's data; the tile on screen shows its new status.
    page.harness.library->items()[1996]->setStatus(SoftwareStatus::running);
    page.harness.library->items()[2]->setStatus(SoftwareStatus::running);
    QCoreApplication::processEvents();
    // Only the visible part is grabbed, so `tile`, already translated to it, gives the pixel
    // positions. Tile 2 is scrolled out of it and is checked by its accessible name instead.
    const QImage shown = view.scrollArea()->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(tile.right() - 12 - 3, tile.center().y()).rgb(), Theme::green().rgb());
    EXPECT_EQ(tileNames(view).at(2), QStringLiteral("Program 2：运行中"));
    // The keyboard's tile shows its focus.
    EXPECT_EQ(shown.pixelColor(tile.left() + 1, tile.center().y()).rgb(), Theme::focusRing().rgb());
    view.grab().save(test::screenshotPath(QStringLiteral("dashboard-2000-end.png")));
}

TEST(DashboardView, TheFocusedPageShowsItsFocus) {
    Page page;
    page.serveTokens(100, 1, week);
    page.open();
    ASSERT_TRUE(page.loaded());
    DashboardView& view = *page.view;
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QScrollArea* scroll = view.scrollArea();
    // One pixel inside the left edge and halfway down, where the ring is drawn and the page's
    // content is not.
    const QPoint edge(1, scroll->height() / 2);
    const QColor ring = Theme::focusRing(false);
    // The window gives its only control the focus when it becomes active.
    scroll->clearFocus();
    ASSERT_FALSE(scroll->hasFocus());
    // Checking first that the pixel differs shows that the later match comes from the focus and
    // not from a background of the same colour.
    EXPECT_NE(scroll->grab().toImage().pixelColor(edge).rgb(), ring.rgb()) << "no ring without the focus";
    scroll->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(scroll->hasFocus());
    EXPECT_EQ(scroll->grab().toImage().pixelColor(edge).rgb(), ring.rgb());
}

TEST(DashboardView, TenDaysGiveTenEqualColumns) {
    Page page;
    page.serveTokens(0, 0, test::weeklyUsageList(10));
    page.open();
    ASSERT_TRUE(page.loaded());
    const QList<UsageChartColumn*> columns = page.view->chart()->columns();
    ASSERT_EQ(columns.size(), 10);
    for (UsageChartColumn* column : columns)
        EXPECT_NEAR(column->width(), columns[0]->width(), 1);
    // The last day is the peak and the fifth has half of its usage, so the scale also holds with
    // more than seven days.
    EXPECT_DOUBLE_EQ(columns[9]->barRect().height(), 140);
    EXPECT_DOUBLE_EQ(columns[4]->barRect().height(), 70);
}

TEST(DashboardView, FreshLaunchCountsTheProgramsOnTheMachine) {
    Page page;
    SoftwareCatalogEntry ollama = test::catalogEntry("ollama", "Ollama");
    // A command that prints a path and succeeds stands for an installed program. `false` prints
    // nothing and exits with 1, so "Absent" is listed but not counted. The result thus doesn't
    // depend on what the test machine has installed.
    ollama.detectCommand = QStringLiteral("echo /usr/local/bin/ollama");
    SoftwareCatalogEntry crewai = test::catalogEntry("crewai", "CrewAI");
    crewai.detectCommand = QStringLiteral("echo /usr/local/bin/crewai");
    SoftwareCatalogEntry absent = test::catalogEntry("absent", "Absent");
    absent.detectCommand = QStringLiteral("false");
    page.harness.serveCatalog({ollama, crewai, absent});
    page.serveTokens(42, 7, week);
    ASSERT_TRUE(page.harness.library->items().isEmpty());
    page.open(true);
    ASSERT_TRUE(
        test::waitUntil([&] { return page.view->tileModel()->rowCount() == 3; }, std::chrono::seconds(30)));
    // Waited for separately from the rows, because a program can be listed before its detect
    // command has finished.
    ASSERT_TRUE(test::waitUntil([&] { return page.view->cards()[0]->value() == QStringLiteral("2"); }));
    EXPECT_EQ(tileNames(*page.view), (QStringList{"Ollama：已安装", "CrewAI：已安装", "Absent：未安装"}));
    EXPECT_EQ(page.view->cards()[2]->value(), QStringLiteral("42"));
    page.view->grab().save(test::screenshotPath(QStringLiteral("dashboard-fresh-launch.png")));
}

} // namespace
} // namespace kavoro
