#include "views/dashboard/DashboardView.h"

#include "services/APIService.h"
#include "services/SoftwareStore.h"
#include "services/TokenAPIService.h"
#include "support/TokenReplies.h"
#include "support/UiTestSupport.h"
#include "ui/Theme.h"
#include "viewmodels/SoftwareListHarness.h"
#include "views/dashboard/SoftwareStatusCard.h"
#include "views/dashboard/StatusCardView.h"
#include "views/dashboard/UsageChartColumn.h"
#include "views/dashboard/UsageChartView.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using test::DevServiceProcess;

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList cardValues(DashboardView& view) {
    QStringList values;
    for (StatusCardView* card : view.cards())
        values << card->value();
    return values;
}

// The dashboard page on the dev service, with a status store of its own.
struct Page {
    test::SoftwareListHarness harness;
    TokenAPIService tokens{harness.api};
    std::unique_ptr<DashboardView> view;

    Page() { harness.dev.reset(); }
    ~Page() {
        std::weak_ptr<DashboardViewModel> controller = view ? view->viewModel() : nullptr;
        view.reset();
        test::waitUntil([&] { return controller.expired(); }, std::chrono::seconds(20));
    }

    void reply(const QString& path, int status, const QByteArray& body) {
        DevServiceProcess::Reply r;
        r.path = QStringLiteral("/api/v1") + path;
        r.status = status;
        r.body = body;
        harness.dev.setReply(r);
    }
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
        AISoftware::Fields f;
        f.id = id;
        f.name = name;
        f.status = status;
        f.iconName = icon;
        harness.store.softwareList().append(std::make_shared<AISoftware>(f));
    }

    void open(bool withSoftwareLoad = false) {
        std::optional<SoftwareListViewModel::Services> softwareLoad;
        if (withSoftwareLoad)
            softwareLoad.emplace(harness.services());
        view = std::make_unique<DashboardView>(
            DashboardViewModel::Services{tokens, harness.store, softwareLoad});
        view->resize(900, 760);
        view->show();
    }
    bool loaded(int requests = 1) {
        return test::waitUntil([&] {
            return harness.dev.requests(QStringLiteral("/api/v1/token/usage/weekly")).size() >= requests &&
                   !view->viewModel()->stats().weeklyUsage.isEmpty();
        });
    }
};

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
    test::spin(std::chrono::milliseconds(100));
    DashboardView& view = *page.view;
    EXPECT_EQ(cardValues(view), (QStringList{"0", "0", "0", "0"}));
    EXPECT_TRUE(view.tiles().isEmpty());
    EXPECT_TRUE(view.chart()->isEmptyPanelShown());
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

    EXPECT_EQ(cardValues(view), (QStringList{"4", "1", "2.5M", "1.2K"}));
    const QStringList cardNames = {"已安装软件：4", "运行中：1", "Token 余额：2.5M", "今日消耗：1.2K"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(accessibleName(view.cards()[i]), cardNames[i]);
    // The four cards share the width equally.
    EXPECT_NEAR(view.cards()[0]->width(), view.cards()[3]->width(), 1);

    QStringList tileNames;
    for (SoftwareStatusCard* tile : view.tiles())
        tileNames << accessibleName(tile);
    EXPECT_EQ(tileNames, (QStringList{"Ollama：运行中", "CrewAI：升级中", "Hermes Agent：异常",
                                      "Stable Diffusion：未安装", "OpenClaw：已安装"}));
    // Three columns, row by row.
    ASSERT_EQ(view.tiles().size(), 5);
    EXPECT_EQ(view.tiles()[0]->y(), view.tiles()[2]->y());
    EXPECT_GT(view.tiles()[3]->y(), view.tiles()[0]->y());
    EXPECT_EQ(view.tiles()[3]->x(), view.tiles()[0]->x());
    EXPECT_NEAR(view.tiles()[0]->width(), view.tiles()[1]->width(), 1);

    const QList<UsageChartColumn*> columns = view.chart()->columns();
    ASSERT_EQ(columns.size(), 7);
    EXPECT_FALSE(view.chart()->isEmptyPanelShown());
    EXPECT_EQ(view.chart()->chartPanel()->height(), UsageChartView::chartHeight);
    EXPECT_DOUBLE_EQ(columns[0]->barRect().height(), 140);
    EXPECT_DOUBLE_EQ(columns[1]->barRect().height(), 70);
    EXPECT_DOUBLE_EQ(columns[2]->barRect().height(), 4);
    EXPECT_EQ(columns[0]->column().valueText, QStringLiteral("1.5K"));
    EXPECT_EQ(columns[2]->column().valueText, QStringLiteral("0"));
    EXPECT_EQ(accessibleName(columns[0]), QStringLiteral("05/01：1500 Token"));
    for (UsageChartColumn* column : columns) {
        // Bars sit on a common base line, inside the panel.
        EXPECT_DOUBLE_EQ(column->barRect().bottom(), columns[0]->barRect().bottom());
        EXPECT_GE(column->barRect().top(), 0);
        EXPECT_NEAR(column->width(), columns[0]->width(), 1);
    }
    view.grab().save(test::screenshotPath(QStringLiteral("dashboard.png")));
}

TEST(DashboardView, AnotherLoadUpdatesTheSameWidgets) {
    Page page;
    page.addItem("ollama", "Ollama", SoftwareStatus::installed, "cpu");
    page.serveTokens(100, 1, R"([{"date":"2024-05-01","tokens":10},{"date":"2024-05-02","tokens":20}])");
    page.open();
    ASSERT_TRUE(page.loaded());
    DashboardView& view = *page.view;
    const QList<StatusCardView*> cards = view.cards();
    const QList<SoftwareStatusCard*> tiles = view.tiles();
    const QList<UsageChartColumn*> columns = view.chart()->columns();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.scrollArea()->setFocus();
    ASSERT_TRUE(view.scrollArea()->hasFocus());

    page.harness.store.softwareList().first()->setStatus(SoftwareStatus::running);
    page.harness.dev.reset();
    page.serveTokens(3000, 2, R"([{"date":"2024-05-03","tokens":5}])");
    test::await(view.viewModel()->loadData());
    ASSERT_EQ(view.chart()->columns().size(), 1);
    EXPECT_EQ(view.cards(), cards);
    EXPECT_EQ(cardValues(view), (QStringList{"1", "1", "3.0K", "2"}));
    EXPECT_EQ(view.tiles(), tiles);
    EXPECT_EQ(accessibleName(view.tiles()[0]), QStringLiteral("Ollama：运行中"));
    EXPECT_EQ(view.chart()->columns().first(), columns.first());
    EXPECT_TRUE(view.scrollArea()->hasFocus());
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
    const QPoint edge(1, scroll->height() / 2);
    const QColor ring = Theme::focusRing(false);
    // The window gives its only control the focus when it becomes active.
    scroll->clearFocus();
    ASSERT_FALSE(scroll->hasFocus());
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
    EXPECT_DOUBLE_EQ(columns[9]->barRect().height(), 140);
    EXPECT_DOUBLE_EQ(columns[4]->barRect().height(), 70);
}

TEST(DashboardView, FreshLaunchCountsTheProgramsOnTheMachine) {
    Page page;
    SoftwareCatalogEntry ollama = test::catalogEntry("ollama", "Ollama");
    ollama.detectCommand = QStringLiteral("echo /usr/local/bin/ollama");
    SoftwareCatalogEntry crewai = test::catalogEntry("crewai", "CrewAI");
    crewai.detectCommand = QStringLiteral("echo /usr/local/bin/crewai");
    SoftwareCatalogEntry absent = test::catalogEntry("absent", "Absent");
    absent.detectCommand = QStringLiteral("false");
    page.harness.serveCatalog({ollama, crewai, absent});
    page.serveTokens(42, 7, week);
    ASSERT_TRUE(page.harness.store.softwareList().isEmpty());
    page.open(true);
    ASSERT_TRUE(test::waitUntil([&] { return page.view->tiles().size() == 3; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitUntil([&] { return page.view->cards()[0]->value() == QStringLiteral("2"); }));
    QStringList tileNames;
    for (SoftwareStatusCard* tile : page.view->tiles())
        tileNames << accessibleName(tile);
    EXPECT_EQ(tileNames, (QStringList{"Ollama：已安装", "CrewAI：已安装", "Absent：未安装"}));
    EXPECT_EQ(page.view->cards()[2]->value(), QStringLiteral("42"));
    page.view->grab().save(test::screenshotPath(QStringLiteral("dashboard-fresh-launch.png")));
}

} // namespace
} // namespace kavoro
