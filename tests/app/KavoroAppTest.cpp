#include "app/KavoroApp.h"

#include "app/ContentView.h"
#include "platform/Bundle.h"
#include "support/RefusingSecretStore.h"
#include "support/UiTestSupport.h"
#include "views/auth/LoginView.h"
#include "views/auth/WebAuthView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

struct AppHarness : AuthTestEnvironment {
    TemporaryHome bundleDir;
    Bundle bundle{bundleDir.filePath("Kavoro.app")};
    KavoroApp app{*auth, bundle};
    explicit AppHarness(SecretStore& store = SecretStore::system()) : AuthTestEnvironment(store) {
        app.window()->show();
    }

    ContentView* mainView() { return qobject_cast<ContentView*>(app.content()); }
    LoginView* loginView() { return qobject_cast<LoginView*>(app.content()); }
};

TEST(KavoroApp, WindowContentFollowsTheSignInState) {
    AppHarness h;
    EXPECT_EQ(h.app.window()->windowTitle(), QStringLiteral("Kavoro"));
    EXPECT_EQ(h.app.window()->minimumSize(), QSize(900, 600));
    h.app.window()->resize(400, 300);
    EXPECT_GE(h.app.window()->width(), 900);
    EXPECT_GE(h.app.window()->height(), 600);
    ASSERT_NE(h.loginView(), nullptr);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QPointer<QWidget> login = h.app.content();
        h.auth->handleCallback(h.handBack(QStringLiteral("user-%1").arg(round), QStringLiteral("李四")));
        ASSERT_NE(h.mainView(), nullptr);
        EXPECT_TRUE(h.mainView()->isVisible());
        EXPECT_EQ(h.mainView()->selectedItem(), NavigationItem::dashboard);
        EXPECT_EQ(h.mainView()->currentPage()->objectName(), QStringLiteral("dashboardView"));
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return login.isNull();
        }));
        h.mainView()->select(NavigationItem::software);

        QPointer<QWidget> main = h.app.content();
        h.auth->logout();
        ASSERT_NE(h.loginView(), nullptr);
        EXPECT_TRUE(h.loginView()->isVisible());
        EXPECT_FALSE(h.loginView()->showWebView());
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return main.isNull();
        }));
    }
}

TEST(KavoroApp, TheNewWindowContentTakesTheKeyboardFocus) {
    AppHarness h;
    h.app.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.app.window()));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* signIn = h.loginView()->findChild<QPushButton*>("signInButton");
        signIn->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(signIn->hasFocus());
        h.auth->handleCallback(h.handBack(QStringLiteral("user-%1").arg(round), QStringLiteral("李四")));
        ASSERT_NE(h.mainView(), nullptr);
        QWidget* dashboardRow = h.mainView()->findChild<QWidget*>(
            QStringLiteral("sidebarRow_%1").arg(int(NavigationItem::dashboard)));
        EXPECT_EQ(QApplication::focusWidget(), dashboardRow) << "the selected page's row";

        h.mainView()->findChild<QWidget*>("userMenuButton")->setFocus(Qt::TabFocusReason);
        h.auth->logout();
        ASSERT_NE(h.loginView(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), h.loginView()->findChild<QPushButton*>("signInButton"));
    }
}

TEST(KavoroApp, URLsOpenedWithTheAppGoToTheHandBack) {
    AppHarness h;
    h.app.openArguments({QStringLiteral("x-kavoro://auth?token=t&user_id=u"), QStringLiteral("--flag"),
                         QStringLiteral("not a url")});
    EXPECT_FALSE(h.auth->isLoggedIn()); // no state of a login this app started
    EXPECT_NE(h.loginView(), nullptr);

    const QUrl url = h.handBack(QStringLiteral("opened-user"));
    h.app.openArguments({url.toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(h.auth->isLoggedIn());
    EXPECT_EQ(h.auth->userId(), QStringLiteral("opened-user"));
    EXPECT_NE(h.mainView(), nullptr);
}

TEST(KavoroApp, ASessionTheKeychainCannotKeepIsAnAlertNotASignIn) {
    RefusingSecretStore refusing;
    KeychainService keychain(uniqueKeychainService(), refusing);
    TemporarySettings settings;
    TemporaryHome home;
    AuthService::Environment env;
    env.keychain = &keychain;
    env.defaults = &settings.settings();
    env.accountOrigin = DevServiceProcess::shared().origin();
    env.loginOrigin = env.accountOrigin;
    env.homeDirectory = home.path();
    env.pkillPath = QStringLiteral("/bin/true");
    AuthService auth(env);
    TemporaryHome bundleDir;
    Bundle bundle{bundleDir.filePath("Kavoro.app")};
    KavoroApp app(auth, bundle);
    app.window()->show();

    auth.makeLoginURL();
    const QString state = settings->value("oauth_state").toString();
    app.openArguments({"x-kavoro://auth?token=t1&api_key=k1&user_id=u1&state=" + state});
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_NE(qobject_cast<LoginView*>(app.content()), nullptr) << "no main window for a session not kept";
    QPointer<QMessageBox> alert = app.signInFailedAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->windowTitle(), "登录信息无法保存");
    EXPECT_TRUE(alert->text().contains(RefusingSecretStore::reason)) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains("重新登录"));
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), "好");
    alert->grab().save(screenshotPath("sign-in-not-saved.png"));
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alert.isNull() || !alert->isVisible(); }));
}

TEST(KavoroApp, EndToEndSignInThroughTheWebLogin) {
    AppHarness h;
    LoginView* login = h.loginView();
    ASSERT_NE(login, nullptr);
    h.app.window()->resize(1000, 680);
    QCoreApplication::processEvents();
    login->grab().save(screenshotPath("welcome-panel.png"));

    QTest::mouseClick(login->findChild<QPushButton*>("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            return login->webAuthView() && !login->webAuthView()->page()->isLoading() &&
                   login->webAuthView()->page()->url().path() == QLatin1String("/authorize");
        },
        20s));
    spin(300ms);
    login->grab().save(screenshotPath("web-login-panel.png"));

    login->webAuthView()->page()->runJavaScript(
        QStringLiteral("document.getElementById('phone').value = '13912345678';"
                       "document.getElementById('password').value = 'any password';"
                       "document.getElementById('login-button').click();"));
    ASSERT_TRUE(waitUntil([&] { return login->isLoginCompleting(); }, 20s));
    spin(400ms);
    login->grab().save(screenshotPath("web-login-overlay.png"));

    ASSERT_TRUE(waitUntil([&] { return h.mainView() != nullptr; }, 20s));
    EXPECT_TRUE(h.mainView()->isVisible());
    EXPECT_EQ(h.mainView()->selectedItem(), NavigationItem::dashboard);
    EXPECT_EQ(h.keychain.get("user_id"), QStringLiteral("u-13912345678"));
    EXPECT_EQ(h.keychain.get("display_name"), QStringLiteral("用户5678"));
    EXPECT_TRUE(h.keychain.get("user_api_key").value_or(QString()).startsWith(QStringLiteral("sk-kavoro-")));
    const auto token = h.keychain.get("auth_token");
    ASSERT_TRUE(token.has_value());
    EXPECT_FALSE(token->isEmpty());

    spin(200ms);
    h.app.window()->grab().save(screenshotPath("main-window.png"));
}

} // namespace

TEST(KavoroApp, ASignOutWhoseSessionStaysInTheKeychainIsAnAlert) {
    // Keeps its items and refuses to remove them, as a keyring whose daemon went away; the
    // real daemon's loss is covered by the session's own tests in a process of their own.
    class KeepingStore : public SecretStore {
    public:
        std::optional<QString> add(const QString&, const QString& account, const QByteArray& data) override {
            items.insert(account, data);
            return std::nullopt;
        }
        std::optional<QByteArray> find(const QString&, const QString& account) override {
            return items.contains(account) ? std::optional<QByteArray>(items.value(account)) : std::nullopt;
        }
        std::optional<QString> remove(const QString&, const QString&) override {
            return QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
        }
        QMap<QString, QByteArray> items{{"auth_token", "t1"}, {"user_id", "u1"}};
    } keeping;
    AppHarness h(keeping);
    ASSERT_TRUE(h.auth->isLoggedIn());
    ASSERT_NE(h.mainView(), nullptr);

    h.auth->logout();
    EXPECT_FALSE(h.auth->isLoggedIn());
    EXPECT_NE(h.loginView(), nullptr);
    QPointer<QMessageBox> alert = h.app.signInFailedAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->windowTitle(), "登录信息无法删除");
    EXPECT_TRUE(alert->text().contains("不会自动登录")) << alert->text().toStdString();
}
