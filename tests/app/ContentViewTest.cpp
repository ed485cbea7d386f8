#include "app/ContentView.h"

#include "app/SidebarRow.h"
#include "platform/Bundle.h"
#include "support/UiTestSupport.h"
#include "views/components/EmptyPlaceholder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace kavoro;
using namespace kavoro::test;

namespace {

Bundle bundleWithPlist(const TemporaryHome& dir, const QByteArray& dict) {
    dir.write("Kavoro.app/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dict + "</dict></plist>");
    return Bundle(dir.filePath("Kavoro.app"));
}

struct ContentHarness : AuthTestEnvironment {
    TemporaryHome bundleDir;
    Bundle bundle = bundleWithPlist(bundleDir, "<key>CFBundleShortVersionString</key><string>1.4.2</string>");
    std::unique_ptr<ContentView> view;

    explicit ContentHarness(const QString& displayName = QStringLiteral("张三")) {
        auth->handleCallback(handBack("user-1", displayName));
        view = std::make_unique<ContentView>(*auth, bundle);
        view->resize(1000, 650);
        view->show();
    }
    SidebarRow* row(NavigationItem item) {
        return view->findChild<SidebarRow*>(QStringLiteral("sidebarRow_%1").arg(int(item)));
    }
};

TEST(ContentView, VersionRowReadsTheBundle) {
    const struct {
        const char* name;
        QByteArray dict;
        QString text;
    } cases[] = {
        {"version key", "<key>CFBundleShortVersionString</key><string>2.0.1</string>", "v2.0.1"},
        {"no version key", "<key>CFBundleVersion</key><string>7</string>", "v1.0"},
        {"version not text", "<key>CFBundleShortVersionString</key><integer>3</integer>", "v1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome dir;
        EXPECT_EQ(ContentView::versionText(bundleWithPlist(dir, c.dict)), c.text);
    }
    TemporaryHome empty;
    EXPECT_EQ(ContentView::versionText(Bundle(empty.filePath("Missing.app"))), QStringLiteral("v1.0"));

    ContentHarness h;
    EXPECT_EQ(h.view->findChild<QLabel*>("versionLabel")->text(), QStringLiteral("v1.4.2"));
}

TEST(ContentView, SidebarListsThePagesAndStartsOnTheDashboard) {
    ContentHarness h;
    const QStringList titles = {QStringLiteral("仪表盘"), QStringLiteral("AI 软件"),
                                QStringLiteral("Token 管理")};
    const auto rows = h.view->findChildren<SidebarRow*>();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->text(), titles[i]);
        EXPECT_EQ(rows[i]->isChecked(), i == 0);
    }
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::dashboard);
    EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("noSelectionPlaceholder"));
    auto* placeholder = qobject_cast<EmptyPlaceholder*>(h.view->currentPage());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("Kavoro"));
    EXPECT_EQ(placeholder->systemImage(), QStringLiteral("cpu"));
    EXPECT_EQ(placeholder->description(), QStringLiteral("选择左侧菜单开始使用"));
    const int sidebarWidth = h.view->findChild<QWidget*>("sidebar")->width();
    EXPECT_GE(sidebarWidth, 190);
    EXPECT_LE(sidebarWidth, 260);
}

TEST(ContentView, EachSelectionBuildsItsPageAfresh) {
    ContentHarness h;
    QPointer<QWidget> firstDashboard = h.view->currentPage();
    QTest::mouseClick(h.row(NavigationItem::software), Qt::LeftButton);
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::software);
    EXPECT_TRUE(h.row(NavigationItem::software)->isChecked());
    EXPECT_FALSE(h.row(NavigationItem::dashboard)->isChecked());
    EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("softwareListView"));
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstDashboard.isNull();
    }));

    QTest::mouseClick(h.row(NavigationItem::token), Qt::LeftButton);
    EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("tokenOverviewView"));
    QPointer<QWidget> token = h.view->currentPage();
    QTest::mouseClick(h.row(NavigationItem::token), Qt::LeftButton); // the selected row again: nothing
    EXPECT_EQ(h.view->currentPage(), token.data());

    QTest::mouseClick(h.row(NavigationItem::dashboard), Qt::LeftButton);
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::dashboard);
    EXPECT_NE(h.view->currentPage(), token.data());
    EXPECT_TRUE(h.view->currentPage()->isVisible());
}

TEST(ContentView, UserMenuAndUpdateButton) {
    ContentHarness h;
    auto* update = h.view->findChild<QAbstractButton*>("updateButton");
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(update->toolTip(), QStringLiteral("检查更新"));
    EXPECT_EQ(update->accessibleName(), QStringLiteral("检查更新"));

    EXPECT_EQ(h.view->findChild<QLabel*>("displayNameLabel")->text(), QStringLiteral("张三"));
    auto* menu = h.view->findChild<QMenu*>("userMenu");
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("修改密码"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("退出登录"));
    ASSERT_TRUE(h.auth->isLoggedIn());
    actions[2]->trigger(); // no question asked
    EXPECT_FALSE(h.auth->isLoggedIn());
    EXPECT_FALSE(h.keychain.get("auth_token").has_value());
}

TEST(ContentView, DisplayNameFallsBackAndLongNamesStayOnOneLine) {
    {
        ContentHarness h(QString{});
        EXPECT_EQ(h.view->findChild<QLabel*>("displayNameLabel")->text(), QStringLiteral("用户"));
    }
    ContentHarness h(QStringLiteral("一个非常非常非常非常非常非常非常非常长的用户名字"));
    auto* label = h.view->findChild<QLabel*>("displayNameLabel");
    QCoreApplication::processEvents();
    EXPECT_FALSE(label->wordWrap());
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << qPrintable(label->text());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

} // namespace
