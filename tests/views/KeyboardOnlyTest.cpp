// What a user without a mouse does, by keys alone: sign in on the web login, select a program,
// install and uninstall it, and sign out.
#include "app/ContentView.h"
#include "platform/Bundle.h"
#include "support/UiTestSupport.h"
#include "viewmodels/SoftwareListHarness.h"
#include "views/auth/LoginView.h"
#include "views/auth/WebAuthView.h"
#include "views/software/SoftwareDetailView.h"
#include "views/software/SoftwareListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

QWidget* focused() {
    return QApplication::focusWidget();
}

QString focusedName() {
    QWidget* w = focused();
    if (!w)
        return QStringLiteral("<none>");
    auto* button = qobject_cast<QAbstractButton*>(w);
    return w->objectName() + (button ? QStringLiteral(" \"") + button->text() + QLatin1Char('"') : QString());
}

// Keys go to the widget that has the focus at the moment of the press, so a test cannot use a
// control the user has not reached first. With nothing focused the active window takes them, which
// lets the first Tab enter the page.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = focused() ? focused() : QApplication::activeWindow();
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    ASSERT_TRUE(target);
    QTest::keyClick(target, k, modifiers);
}

// Presses Tab until `reached` holds, at most `limit` times, as a user looking for a control.
bool tabUntil(const std::function<bool()>& reached, int limit = 20) {
    // The condition is checked before a press, so a control that already has the focus costs no
    // Tab, and checked again on return to count the last press. A limit of 20 thus means up to 20
    // presses, the twentieth included in the result.
    for (int i = 0; i < limit && !reached(); ++i) {
        key(Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    return reached();
}

bool focusNamed(const char* name) {
    return focused() && focused()->objectName() == QLatin1String(name);
}

TEST(KeyboardOnly, SignInOnTheWebLogin) {
    test::AuthTestEnvironment env;
    LoginView view(*env.auth);
    view.resize(900, 640);
    view.show();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // tests steer by it, so the window has to be active before the first key.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    ASSERT_TRUE(tabUntil([] { return focusNamed("signInButton"); })) << qPrintable(focusedName());
    key(Qt::Key_Space);
    ASSERT_TRUE(view.webAuthView());
    QSignalSpy loaded(view.webAuthView()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }, 20s));

    // Into the page: Tab reaches its first field.
    auto* web = view.webAuthView()->findChild<QWebEngineView*>();
    // The focus inside a web view lies on an inner widget of the engine, hence the test for a
    // descendant and not for the view itself.
    ASSERT_TRUE(tabUntil([&] { return focused() && web->isAncestorOf(focused()); }));
    auto activeId = [&] {
        return test::evaluate(web->page(),
                              QStringLiteral("document.activeElement && document.activeElement.id"))
            .toString();
    };
    // Qt's focus widget does not tell the page's elements apart, so the page itself is asked where
    // it is. Five presses bound the search, and the assertion below reports a miss.
    for (int i = 0; i < 5 && activeId() != QLatin1String("phone"); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(activeId(), QStringLiteral("phone"));
    QTest::keyClicks(focused(), QStringLiteral("13800002222"));
    key(Qt::Key_Tab);
    // The page handles keys in its own process, after key() has returned, so the new focus is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return activeId() == QLatin1String("password"); }));
    QTest::keyClicks(focused(), QStringLiteral("secret"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return env.auth->isLoggedIn(); }, 20s));
    // The user id is made from the phone number, so it also shows that all eleven digits arrived
    // in the field.
    EXPECT_EQ(env.auth->userId(), QStringLiteral("u-13800002222"));
}

TEST(KeyboardOnly, SelectInstallAndUninstallAProgram) {
    test::SoftwareListHarness harness;
    SoftwareCatalogEntry entry = test::catalogEntry(QStringLiteral("demo-tool"), QStringLiteral("Demo Tool"));
    // The pause of 0.3 s holds the program in its installing state long enough for the checks on
    // the cancel button below.
    entry.installCommand = QStringLiteral("echo 正在下载; sleep 0.3; echo 完成");
    entry.uninstallCommand = QStringLiteral("echo 已删除");
    harness.serveCatalog({test::catalogEntry(QStringLiteral("demo-runtime")), entry});
    auto page = std::make_unique<SoftwareListView>(harness.services());
    const std::weak_ptr<SoftwareListViewModel> controller = page->viewModel();
    page->resize(960, 760);
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(waitUntil([&] { return page->rowIds().size() == 2; }, 20s));

    // The list, then its second row.
    ASSERT_TRUE(tabUntil([] { return focusNamed("softwareList"); })) << qPrintable(focusedName());
    key(Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return page->detail() != nullptr; }));
    EXPECT_EQ(page->detail()->software()->id(), QStringLiteral("demo-tool"));
    AISoftwarePtr tool = page->detail()->software();

    ASSERT_TRUE(tabUntil([] { return focusNamed("installButton"); })) << qPrintable(focusedName());
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return tool->status() == SoftwareStatus::installing; }));
    // While it runs, the keyboard stays on the page, on the one usable button.
    EXPECT_TRUE(focusNamed("cancelButton")) << qPrintable(focusedName());
    ASSERT_TRUE(waitUntil(
        [&] { return tool->status() == SoftwareStatus::installed && !page->viewModel()->isOperating(); },
        20s));
    // The cancel button that had the focus has no more use now, and the focus must not fall out of
    // the detail page with it.
    EXPECT_TRUE(page->detail()->isAncestorOf(focused())) << qPrintable(focusedName());

    ASSERT_TRUE(tabUntil([] { return focusNamed("uninstallButton"); })) << qPrintable(focusedName());
    key(Qt::Key_Space);
    QMessageBox* confirm = page->detail()->alertBox(SoftwareDetailView::Alert::uninstall);
    ASSERT_TRUE(confirm);
    // The window system activates a new alert (the offscreen one needs telling).
    QApplication::setActiveWindow(confirm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(confirm));
    // The alert opens on "取消"; "卸载" is one Tab away and runs only when pressed there.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(focused())->text(), QStringLiteral("取消"));
    ASSERT_TRUE(tabUntil([] {
        auto* b = qobject_cast<QAbstractButton*>(focused());
        return b && b->text() == QStringLiteral("卸载");
    }));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil(
        [&] { return tool->status() == SoftwareStatus::notInstalled && !page->viewModel()->isOperating(); },
        20s));
    // Back in the page's window once the alert is gone, the keyboard is on the page.
    QApplication::setActiveWindow(page.get());
    EXPECT_TRUE(page->isAncestorOf(focused())) << qPrintable(focusedName());

    // The page is destroyed while the harness still stands, and the wait gives the view model up
    // to 20 s to be released before the harness goes too.
    page.reset();
    waitUntil([&] { return controller.expired(); }, 20s);
}

TEST(KeyboardOnly, SignOutFromTheUserMenu) {
    test::AuthTestEnvironment env;
    env.auth->handleCallback(env.handBack(QStringLiteral("user-1"), QStringLiteral("张三")));
    ASSERT_TRUE(env.auth->isLoggedIn());
    test::TemporaryHome bundleDir;
    Bundle bundle(bundleDir.filePath(QStringLiteral("Kavoro.app")));
    ContentView view(*env.auth, bundle);
    view.resize(1000, 650);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    ASSERT_TRUE(tabUntil([] { return focusNamed("userMenuButton"); })) << qPrintable(focusedName());
    key(Qt::Key_Space);
    auto* menu = view.findChild<QMenu*>(QStringLiteral("userMenu"));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // Up from the menu's top wraps to its last item, "退出登录".
    QTest::keyClick(menu, Qt::Key_Up);
    ASSERT_TRUE(menu->activeAction());
    EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("退出登录"));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !env.auth->isLoggedIn(); }));
}

} // namespace
} // namespace kavoro
