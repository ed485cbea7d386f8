/*
 * Drives a real ContentView with clicks, keys and accessibility actions and checks its sidebar,
 * pages, user menu and password sheet. ContentHarness signs a user in, writes a bundle with a
 * known version and shows the window; the tests then find widgets by object name and read what
 * they show. Results that arrive through the event loop are awaited with waitUntil(). Where a test
 * expects an old page or sheet to be destroyed, it holds a QPointer and sends the deferred
 * deletions itself until the pointer turns null.
 */
#include "app/ContentView.h"
#include "support/TestLibrary.h"

#include "app/SidebarRow.h"
#include "platform/Bundle.h"
#include "services/APIService.h"
#include "services/SoftwareStore.h"
#include "services/TokenAPIService.h"
#include "support/UiTestSupport.h"
#include "views/components/ElidingLabel.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/StatusCardView.h"
#include "views/token/ChangePasswordView.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace kavoro;
using namespace kavoro::test;

namespace {

// Wraps the given keys in a minimal plist inside an app bundle. The Bundle is given a path within
// `dir`, so keep the directory standing as long as the Bundle is in use.
Bundle bundleWithPlist(const TemporaryHome& dir, const QByteArray& dict) {
    dir.write("Kavoro.app/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dict + "</dict></plist>");
    return Bundle(dir.filePath("Kavoro.app"));
}

// The member order matters: each service is built from those above it, and the view comes last so
// that it is destroyed first, while the services its pages refer to still stand.
struct ContentHarness : AuthTestEnvironment {
    TemporaryHome bundleDir;
    Bundle bundle = bundleWithPlist(bundleDir, "<key>CFBundleShortVersionString</key><string>1.4.2</string>");
    APIService api{service.origin() + QStringLiteral("/api/v1"), keychain};
    TokenAPIService tokens{api};
    SoftwareStore store{&settings.settings()};
    test::TestLibrary software{store};
    std::unique_ptr<ContentView> view;

    explicit ContentHarness(const QString& displayName = QStringLiteral("张三")) {
        // The sign-in comes before the view is built, so the view has a user to show from the
        // start.
        auth->handleCallback(handBack("user-1", displayName));
        ContentView::Pages pages;
        // The factories capture the harness by address, so it must not be copied or moved once
        // built. The software and token pages are given no factory here, and the tests below know
        // them by object name only.
        pages.dashboard = [this] {
            return new DashboardView(DashboardViewModel::Services{tokens, software.library, false});
        };
        pages.changePassword = [this](QWidget* parent) { return new ChangePasswordView(tokens, parent); };
        view = std::make_unique<ContentView>(*auth, bundle, pages);
        view->resize(1000, 650);
        view->show();
    }
    // Rows are named after the number of their enum value. The result is null when no such row
    // exists, and callers use it unchecked.
    SidebarRow* row(NavigationItem item) {
        return view->findChild<SidebarRow*>(QStringLiteral("sidebarRow_%1").arg(int(item)));
    }
};

// Only a text value under the short version key counts, and it is shown with a leading "v". A
// missing key, a value of another type and a bundle that does not exist all give "v1.0".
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

    // The cases above call the static function alone; this one follows the harness's 1.4.2 through
    // to the label in the window.
    ContentHarness h;
    EXPECT_EQ(h.view->findChild<QLabel*>("versionLabel")->text(), QStringLiteral("v1.4.2"));
}

TEST(ContentView, SidebarListsThePagesAndStartsOnTheDashboard) {
    ContentHarness h;
    const QStringList titles = {QStringLiteral("仪表盘"), QStringLiteral("AI 软件"),
                                QStringLiteral("Token 管理")};
    const auto rows = h.view->findChildren<SidebarRow*>();
    // Fatal on a mismatch, because the loop below indexes both lists up to 2.
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->text(), titles[i]);
        EXPECT_EQ(rows[i]->isChecked(), i == 0);
    }
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::dashboard);
    auto* dashboard = qobject_cast<DashboardView*>(h.view->currentPage());
    ASSERT_NE(dashboard, nullptr);
    // It loads as it appears: the dev service's balance reaches its card.
    EXPECT_EQ(dashboard->cards()[2]->title(), QStringLiteral("Token 余额"));
    // The test takes "0" as the value before the reply, so any other text shows that the balance
    // has arrived.
    EXPECT_TRUE(waitUntil([&] { return dashboard->cards()[2]->value() != QStringLiteral("0"); }));
    const int sidebarWidth = h.view->findChild<QWidget*>("sidebar")->width();
    // Bounds rather than an exact width, so the sidebar may vary between 190 and 260.
    EXPECT_GE(sidebarWidth, 190);
    EXPECT_LE(sidebarWidth, 260);
}

TEST(ContentView, EachSelectionBuildsItsPageAfresh) {
    ContentHarness h;
    // A QPointer turns null when its widget is destroyed, which is how the test sees that the old
    // page is really gone and not just hidden.
    QPointer<QWidget> firstDashboard = h.view->currentPage();
    QTest::mouseClick(h.row(NavigationItem::software), Qt::LeftButton);
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::software);
    EXPECT_TRUE(h.row(NavigationItem::software)->isChecked());
    EXPECT_FALSE(h.row(NavigationItem::dashboard)->isChecked());
    EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("softwareListView"));
    EXPECT_TRUE(waitUntil([&] {
        // Processing events inside a test can leave deleteLater() requests pending, since control
        // does not return to an outer event loop. Sending them by type makes the deletion happen
        // within the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstDashboard.isNull();
    }));

    QTest::mouseClick(h.row(NavigationItem::token), Qt::LeftButton);
    EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("tokenOverviewView"));
    QPointer<QWidget> token = h.view->currentPage();
    QTest::mouseClick(h.row(NavigationItem::token), Qt::LeftButton); // the selected row again: nothing
    // The same address means the page was kept; a rebuilt page would be a second widget while the
    // first still stands.
    EXPECT_EQ(h.view->currentPage(), token.data());

    QTest::mouseClick(h.row(NavigationItem::dashboard), Qt::LeftButton);
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::dashboard);
    EXPECT_NE(h.view->currentPage(), token.data());
    EXPECT_NE(h.view->currentPage(), firstDashboard.data());
    EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("dashboardView"));
    EXPECT_TRUE(h.view->currentPage()->isVisible());
}

// Runs each way of choosing a row against a window of its own and expects the same outcome from
// all: selection, page, checked state and what assistive tools are told.
TEST(ContentView, SelectingARowByAnyMeansShowsItsPage) {
    // Makes a selecting function for a named accessibility action. The name is captured by value
    // because the inner function outlives this call, and a failed ASSERT leaves only the inner
    // function.
    auto accessibleAction = [](const QString& action) {
        return [action](SidebarRow* row) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
            ASSERT_TRUE(iface && iface->actionInterface());
            ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action));
            iface->actionInterface()->doAction(action);
        };
    };
    const struct {
        const char* name;
        std::function<void(SidebarRow*)> select;
    } ways[] = {
        {"mouse", [](SidebarRow* row) { QTest::mouseClick(row, Qt::LeftButton); }},
        {"Space key",
         [](SidebarRow* row) {
             row->setFocus(Qt::TabFocusReason);
             QTest::keyClick(row, Qt::Key_Space);
         }},
        {"Return key",
         [](SidebarRow* row) {
             row->setFocus(Qt::TabFocusReason);
             QTest::keyClick(row, Qt::Key_Return);
         }},
        {"arrow key from the selected row",
         [](SidebarRow* row) {
             // Here the argument only leads to its siblings. The key goes to the row that is
             // checked, the dashboard in a new window, and Down moves from there to the software
             // row next to it.
             auto* rows = row->parentWidget();
             SidebarRow* selected = nullptr;
             for (SidebarRow* r : rows->findChildren<SidebarRow*>())
                 if (r->isChecked())
                     selected = r;
             selected->setFocus(Qt::TabFocusReason);
             QTest::keyClick(selected, Qt::Key_Down);
         }},
        {"accessibility Toggle", accessibleAction(QAccessibleActionInterface::toggleAction())},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A new harness each time, so that every way starts with the dashboard selected and none
        // passes on the strength of the one before.
        ContentHarness h;
        // Keyboard focus is only given within the active window, so the key cases depend on this.
        QApplication::setActiveWindow(h.view.get());
        way.select(h.row(NavigationItem::software));
        // Awaited because a way of selecting need not act at once; fatal because the checks below
        // mean nothing without the selection.
        ASSERT_TRUE(waitUntil([&] { return h.view->selectedItem() == NavigationItem::software; }));
        EXPECT_EQ(h.view->currentPage()->objectName(), QStringLiteral("softwareListView"));
        EXPECT_TRUE(h.row(NavigationItem::software)->isChecked());
        EXPECT_FALSE(h.row(NavigationItem::dashboard)->isChecked());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(h.row(NavigationItem::software));
        // The checked state and name are read through the accessibility interface as well, since
        // that is what a screen reader gets, not the widget's own properties.
        EXPECT_TRUE(iface->state().checked);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("AI 软件"));
    }
    // "Toggle" on the selected row does not unselect it.
    ContentHarness h;
    QAccessibleInterface* dashboard = QAccessible::queryAccessibleInterface(h.row(NavigationItem::dashboard));
    dashboard->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(h.row(NavigationItem::dashboard)->isChecked());
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::dashboard);
}

TEST(ContentView, TheUserMenuButtonNamesTheUserAndTheMenu) {
    ContentHarness h;
    auto* button = h.view->findChild<QPushButton*>("userMenuButton");
    EXPECT_EQ(button->accessibleName(), QStringLiteral("用户菜单：张三"));
    h.auth->logout();
    // The braces matter: with QString() in their place this line would declare a function instead
    // of an object. The empty name brings out the fallback text.
    ContentHarness unnamed(QString{});
    EXPECT_EQ(unnamed.view->findChild<QPushButton*>("userMenuButton")->accessibleName(),
              QStringLiteral("用户菜单：用户"));
    // Space opens the menu, whose items the keyboard reaches.
    QApplication::setActiveWindow(unnamed.view.get());
    auto* unnamedButton = unnamed.view->findChild<QPushButton*>("userMenuButton");
    unnamedButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(unnamedButton, Qt::Key_Space);
    auto* menu = unnamed.view->findChild<QMenu*>("userMenu");
    EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // An open popup grabs mouse and keyboard, so it is closed before the test ends.
    menu->close();
}

TEST(ContentView, UserMenuAndUpdateButton) {
    ContentHarness h;
    auto* update = h.view->findChild<QAbstractButton*>("updateButton");
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->isEnabled());
    EXPECT_EQ(update->toolTip(), QStringLiteral("检查更新"));
    EXPECT_EQ(update->accessibleName(), QStringLiteral("检查更新"));

    EXPECT_EQ(h.view->findChild<QLabel*>("displayNameLabel")->text(), QStringLiteral("张三"));
    auto* menu = h.view->findChild<QMenu*>("userMenu");
    const auto actions = menu->actions();
    // The separator counts as an action, which puts sign-out at index 2.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("修改密码"));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("退出登录"));
    ASSERT_TRUE(h.auth->isLoggedIn());
    actions[2]->trigger(); // no question asked
    EXPECT_FALSE(h.auth->isLoggedIn());
    // Signing out must also remove the stored token, not only change the state in memory.
    EXPECT_FALSE(h.keychain.get("auth_token").has_value());
}

// Opens the sheet twice: once to cancel it, once to carry a password change through. Both times
// the sheet must be destroyed, and the session must outlast the change.
TEST(ContentView, ChangePasswordOpensTheSheetAndLeavesTheSessionSignedIn) {
    ContentHarness h;
    QAction* action = h.view->findChild<QAction*>("changePasswordAction");
    ASSERT_NE(action, nullptr);
    action->trigger();
    QPointer<ChangePasswordView> sheet = qobject_cast<ChangePasswordView*>(h.view->changePasswordSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    action->trigger(); // one sheet at a time
    EXPECT_EQ(h.view->changePasswordSheet(), sheet.data());

    // Cancelling closes it; the next opening starts from empty fields.
    QTest::keyClicks(sheet->oldPasswordField(), "typed");
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull();
    }));
    action->trigger();
    sheet = qobject_cast<ChangePasswordView*>(h.view->changePasswordSheet());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->oldPasswordField()->text().isEmpty());

    QTest::keyClicks(sheet->oldPasswordField(), "kavoro123");
    QTest::keyClicks(sheet->newPasswordField(), "changed-1");
    QTest::keyClicks(sheet->confirmPasswordField(), "changed-1");
    // Return in the last field submits the form, so no button is clicked here.
    QTest::keyClick(sheet->confirmPasswordField(), Qt::Key_Return);
    // The alert appears only after the service has answered. The wait is fatal because the next
    // line uses the alert's pointer.
    ASSERT_TRUE(waitUntil([&] { return sheet->successAlert() != nullptr; }));
    // Dismissing the alert is what closes the sheet after a successful change.
    QTest::mouseClick(sheet->successAlert()->buttons().first(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull();
    }));
    // Both the state in memory and the stored token are checked, as either could be lost without
    // the other; the window must also still show the page it had.
    EXPECT_TRUE(h.auth->isLoggedIn());
    EXPECT_TRUE(h.keychain.get("auth_token").has_value());
    EXPECT_TRUE(h.view->isVisible());
    EXPECT_EQ(h.view->selectedItem(), NavigationItem::dashboard);
}

TEST(ContentView, DisplayNameFallsBackAndLongNamesStayOnOneLine) {
    {
        // The inner scope destroys this harness before the one with the long name is built.
        ContentHarness h(QString{});
        EXPECT_EQ(h.view->findChild<QLabel*>("displayNameLabel")->text(), QStringLiteral("用户"));
    }
    const QString longName = QStringLiteral("一个非常非常非常非常非常非常非常非常长的用户名字");
    ContentHarness h(longName);
    // Looking the label up by its own class gives null if a plain label takes its place, and the
    // line checks below need shownLines().
    auto* label = h.view->findChild<ElidingLabel*>("displayNameLabel");
    ASSERT_NE(label, nullptr);
    // Lets pending layout work run first, so the label has its width before the shortened line is
    // read.
    QCoreApplication::processEvents();
    const QStringList shown = label->shownLines();
    ASSERT_EQ(shown.size(), 1);
    // U+2026 is the ellipsis, the sign that the name was cut. The next check makes sure that the
    // cut text, ellipsis included, fits the label.
    EXPECT_TRUE(shown.first().endsWith(QChar(0x2026))) << qPrintable(shown.first());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown.first()), label->width());
    // The whole name stays the label's text: its tooltip and what a screen reader reads.
    EXPECT_EQ(label->text(), longName);
    EXPECT_EQ(label->toolTip(), longName);
}

} // namespace
