/*
 * Runs a KavoroApp inside the test process and checks what its window holds when a session starts,
 * ends, cannot be stored or moves to another process. Most sign-ins give the auth service a
 * hand-back URL, directly or through openArguments, and one goes through the web login page;
 * sign-out is a call on the service. Results are read from the window's content, the session alert
 * and the keychain. The stacking check takes two tests: one prepares a private display and bus,
 * then starts this same binary to run the other, which is disabled otherwise.
 */
#include "app/KavoroApp.h"

#include "app/ContentView.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"
#include "services/SessionHandOver.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateX11.h"
#include "support/RefusingSecretStore.h"
#include "support/SuccessorStandIn.h"
#include "support/UiTestSupport.h"
#include "views/auth/LoginView.h"
#include "views/auth/WebAuthView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The base class is constructed before the members and destroyed after them, so the auth service
// outlives the app that holds a reference to it. The members keep the same rule among themselves:
// app goes first, then bundle, then bundleDir.
struct AppHarness : AuthTestEnvironment {
    TemporaryHome bundleDir;
    Bundle bundle{bundleDir.filePath("Kavoro.app")};
    KavoroApp app{*auth, bundle};
    // Shown at once because a child widget reports isVisible() only while its ancestors are shown,
    // and the tests ask that of the views.
    explicit AppHarness(SecretStore& store = SecretStore::system()) : AuthTestEnvironment(store) {
        app.window()->show();
    }

    // Both accessors give null when the content is of another type, so a null check tells which
    // view is in the window. They read the content anew on each call, since signing in or out
    // replaces it.
    ContentView* mainView() { return qobject_cast<ContentView*>(app.content()); }
    LoginView* loginView() { return qobject_cast<LoginView*>(app.content()); }
};

TEST(KavoroApp, WindowContentFollowsTheSignInState) {
    AppHarness h;
    EXPECT_EQ(h.app.window()->windowTitle(), QStringLiteral("Kavoro"));
    EXPECT_EQ(h.app.window()->minimumSize(), QSize(900, 600));
    // Smaller than the minimum on purpose: Qt holds the size at the minimum, so 400 x 300 has to
    // end up at least 900 x 600.
    h.app.window()->resize(400, 300);
    EXPECT_GE(h.app.window()->width(), 900);
    EXPECT_GE(h.app.window()->height(), 600);
    ASSERT_NE(h.loginView(), nullptr);

    // The second round signs in from the login view that logout created, not from the one the app
    // started with, and as user-1 instead of user-0.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A QPointer turns null when its widget is destroyed, which shows that the replaced view
        // is really gone and not just hidden.
        QPointer<QWidget> login = h.app.content();
        h.auth->handleCallback(h.handBack(QStringLiteral("user-%1").arg(round), QStringLiteral("李四")));
        ASSERT_NE(h.mainView(), nullptr);
        EXPECT_TRUE(h.mainView()->isVisible());
        EXPECT_EQ(h.mainView()->selectedItem(), NavigationItem::dashboard);
        EXPECT_EQ(h.mainView()->currentPage()->objectName(), QStringLiteral("dashboardView"));
        EXPECT_TRUE(waitUntil([&] {
            // A widget released with deleteLater() dies when its DeferredDelete event is
            // delivered. Ordinary event processing from inside a test can leave that event queued,
            // so it is sent explicitly on each poll.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return login.isNull();
        }));
        // Moves off the dashboard before signing out, so that the next round's dashboard check
        // proves a new main view starts there and does not inherit the last page.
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
    // Keyboard focus counts only in the active window; without this wait hasFocus() and
    // focusWidget() could fail for reasons that have nothing to do with the app.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.app.window()));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* signIn = h.loginView()->findChild<QPushButton*>("signInButton");
        // The outgoing view has to hold the focus at the moment it is replaced, otherwise the test
        // would not show that the focus moves over to the new content.
        signIn->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(signIn->hasFocus());
        h.auth->handleCallback(h.handBack(QStringLiteral("user-%1").arg(round), QStringLiteral("李四")));
        ASSERT_NE(h.mainView(), nullptr);
        QWidget* dashboardRow = h.mainView()->findChild<QWidget*>(
            QStringLiteral("sidebarRow_%1").arg(int(NavigationItem::dashboard)));
        EXPECT_EQ(QApplication::focusWidget(), dashboardRow) << "the selected page's row";

        // The same on the way back: the focused button belongs to the main view, which logout
        // takes away.
        h.mainView()->findChild<QWidget*>("userMenuButton")->setFocus(Qt::TabFocusReason);
        h.auth->logout();
        ASSERT_NE(h.loginView(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), h.loginView()->findChild<QPushButton*>("signInButton"));
    }
}

TEST(KavoroApp, URLsOpenedWithTheAppGoToTheHandBack) {
    AppHarness h;
    // Three arguments that must not sign in: a hand-back URL without a state, a command-line flag
    // and plain text. The window has to stay on the login view.
    h.app.openArguments({QStringLiteral("x-kavoro://auth?token=t&user_id=u"), QStringLiteral("--flag"),
                         QStringLiteral("not a url")});
    EXPECT_FALSE(h.auth->isLoggedIn()); // no state of a login this app started
    EXPECT_NE(h.loginView(), nullptr);

    const QUrl url = h.handBack(QStringLiteral("opened-user"));
    // Arguments arrive as text, so the URL is passed fully encoded and its escapes are still in
    // place when it is parsed again.
    h.app.openArguments({url.toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(h.auth->isLoggedIn());
    EXPECT_EQ(h.auth->userId(), QStringLiteral("opened-user"));
    EXPECT_NE(h.mainView(), nullptr);
}

TEST(KavoroApp, ASessionTheKeychainCannotKeepIsAnAlertNotASignIn) {
    // Built by hand instead of with AppHarness, and in this order because later objects point to
    // earlier ones: the keychain to the store, the environment to the keychain and settings.
    // Destruction runs in reverse, so nothing is left pointing to a dead object.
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
    // A program that succeeds and does nothing takes the place of pkill, so no process on the
    // machine running the tests is ended.
    env.pkillPath = QStringLiteral("/bin/true");
    AuthService auth(env);
    TemporaryHome bundleDir;
    Bundle bundle{bundleDir.filePath("Kavoro.app")};
    KavoroApp app(auth, bundle);
    app.window()->show();

    // Called for its side effect: it leaves the state of a started login in the settings. The URL
    // below has to carry that state, or it would be turned down before the keychain is tried.
    auth.makeLoginURL();
    const QString state = settings->value("oauth_state").toString();
    app.openArguments({"x-kavoro://auth?token=t1&api_key=k1&user_id=u1&state=" + state});
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_NE(qobject_cast<LoginView*>(app.content()), nullptr) << "no main window for a session not kept";
    QPointer<QMessageBox> alert = app.sessionAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->windowTitle(), "登录信息无法保存");
    EXPECT_TRUE(alert->text().contains("解锁桌面的密钥环")) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains("重新登录"));
    // The store's own wording must stay out of the main text; it belongs in the informative text,
    // after a fixed prefix.
    EXPECT_FALSE(alert->text().contains(RefusingSecretStore::reason));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("技术原因：") + RefusingSecretStore::reason);
    // A child of the window, above it and holding the keyboard: the window is raised first.
    EXPECT_EQ(alert->parentWidget(), app.window());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == alert; }));
    // Being active once is not enough. If the window were raised late, it would take the
    // activation back within this pause, and the second check would notice.
    spin(100ms);
    EXPECT_EQ(QApplication::activeWindow(), alert.data());
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), "好");
    alert->grab().save(screenshotPath("sign-in-not-saved.png"));
    QTest::keyClick(alert, Qt::Key_Escape);
    // Closing may hide the box or delete it. The QPointer covers both, and its null test comes
    // first so that a deleted box is not touched.
    EXPECT_TRUE(waitUntil([&] { return alert.isNull() || !alert->isVisible(); }));
}

// The X windows that are children of the root, bottom first: without a window manager the
// application's windows are among them, in the order they are drawn.
QList<quint64> rootStackingOrder() {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    // Also false when xwininfo cannot be started. The caller then finds neither window in the
    // empty list and fails on its index checks.
    if (!xwininfo.waitForFinished(10000))
        return {};
    QList<quint64> topFirst;
    // Matches the lines that begin with an id after the indent; heading lines begin with a word.
    // From an id of 0x200007 the capture keeps the prefix, which base 16 accepts, giving 2097159.
    static const QRegularExpression window(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    for (const QString& line : QString::fromUtf8(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = window.match(line);
        if (match.hasMatch())
            topFirst.append(match.captured(1).toULongLong(nullptr, 16));
    }
    // xwininfo lists the top-most child first.
    std::reverse(topFirst.begin(), topFirst.end());
    return topFirst;
}

// Run by the next test in a process of its own: on an X server without a window manager, and
// on a session bus where no keyring answers. Disabled in the ordinary run, which has neither.
TEST(KavoroAppWithoutKeyring, DISABLED_TheSignInAlertIsAboveTheWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The harness takes the system's secret store by default, so the refusal here comes from the
    // session bus and not from a test double.
    AppHarness h;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.window()));
    h.app.openArguments({h.handBack(QStringLiteral("u1")).toString(QUrl::FullyEncoded)});
    EXPECT_FALSE(h.auth->isLoggedIn());
    EXPECT_NE(h.loginView(), nullptr);
    QPointer<QMessageBox> alert = h.app.sessionAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    // Time for a late raise of the window to happen before the stacking order is read.
    spin(500ms);
    EXPECT_EQ(alert->parentWidget(), h.app.window());
    EXPECT_TRUE(alert->text().contains("解锁桌面的密钥环")) << alert->text().toStdString();
    EXPECT_FALSE(alert->text().contains("org.freedesktop")) << "the keyring's own text is the cause only";
    // The cause as the system gives it: nobody owns the Secret Service's name on this bus.
    EXPECT_TRUE(alert->informativeText().startsWith("技术原因：")) << alert->informativeText().toStdString();
    EXPECT_TRUE(alert->informativeText().contains("org.freedesktop.secrets"))
        << alert->informativeText().toStdString();

    const QList<quint64> order = rootStackingOrder();
    const qsizetype window = order.indexOf(h.app.window()->winId());
    const qsizetype above = order.indexOf(alert->winId());
    // indexOf() gives -1 for a window that is not listed. Without these two checks a missing main
    // window (-1) and an alert at 0 would pass the comparison below.
    ASSERT_GE(window, 0);
    ASSERT_GE(above, 0);
    EXPECT_GT(above, window) << "the alert is drawn above the window";
    alert->grab().save(screenshotPath("sign-in-not-saved-no-window-manager.png"));
}

// What a user without a window manager and without a working keyring sees on signing in: the
// alert, above the window, in words. A real X server and a real session bus, each private.
TEST(KavoroApp, WithoutWindowManagerOrKeyringTheSignInAlertIsSeen) {
    TemporaryHome scratch;
    const PrivateX11 x11;
    const QString display = x11.display();
    ASSERT_FALSE(display.isEmpty()) << "no display";
    // A session bus of its own with no services to start: no Secret Service answers on it.
    const PrivateSessionBus bus(scratch);
    ASSERT_TRUE(bus.ready());

    // Declared after the display and the bus, so the child object is destroyed while both still
    // exist.
    QProcess child;
    QProcessEnvironment env = bus.environment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An inherited authority file belongs to the outer display, not to the private one.
    env.remove(QStringLiteral("XAUTHORITY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same binary again. The flag is needed because the DISABLED_ prefix keeps a test out of a
    // run even when the filter names it.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=KavoroAppWithoutKeyring.DISABLED_TheSignInAlertIsAboveTheWindow")});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(120000);
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_TRUE(finished);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    // The exit code alone does not prove much: a filter that matches no test, for example after a
    // rename, also ends with 0. The summary line shows that one test ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << qPrintable(output);
    if (!finished)
        child.kill();
    child.waitForFinished();
}

// After a web sign-in the main view comes in a fresh process that restores the session; where
// that process cannot start or declines, or the session was not stored, it comes here as before.
TEST(KavoroApp, AWebSignInHandsOverToAFreshProcessOrShowsTheMainViewHere) {
    // The first three fields set up a case, the last three are the expected outcome. In the last
    // row a willing successor exists but must not be started, since there is no stored session for
    // it to restore.
    const struct {
        const char* name;
        const char* successorMode; // null: the bundle has no executable
        bool keyringRefuses;
        bool handedOver, mainViewHere, successorStarted;
    } cases[] = {
        {"the successor shows", "--take-over", false, true, false, true},
        {"the successor has no session", "--decline", false, false, true, true},
        {"no successor can start", nullptr, false, false, true, false},
        {"the keyring refuses the session", "--take-over", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingSecretStore refusing;
        AppHarness h(c.keyringRefuses ? static_cast<SecretStore&>(refusing) : SecretStore::system());
        TemporaryHome dir;
        const QString socket = dir.filePath("kavoro.sock");
        const QString output = dir.filePath("successor.out");
        SingleInstance instance(socket);
        ASSERT_TRUE(instance.listen());
        const RunningApp successor =
            c.successorMode
                ? successorStandIn(dir, socket, QString::fromLatin1(c.successorMode), output)
                : RunningApp{dir.filePath("Kavoro.app"), dir.filePath("Kavoro.app/Contents/MacOS/Kavoro")};
        SessionHandOver handOver(instance, successor);
        h.app.setSessionHandOver(&handOver);
        QSignalSpy exitRequested(&h.app, &KavoroApp::exitRequested);

        // The web login opens (the web engine comes into the process), then its hand-back.
        QTest::mouseClick(h.loginView()->findChild<QPushButton*>("signInButton"), Qt::LeftButton);
        ASSERT_NE(h.loginView()->webAuthView(), nullptr);
        h.auth->handleCallback(h.handBack(QStringLiteral("u-hand-over"), QStringLiteral("交接")));
        EXPECT_EQ(h.auth->isLoggedIn(), !c.keyringRefuses);
        // Ends at the first of the three possible outcomes. The result is not checked, because a
        // timeout shows up in the expectations below; the pause after it leaves room for a wrong
        // second outcome, such as another exit request.
        waitUntil([&] { return exitRequested.count() > 0 || h.mainView() || h.app.sessionAlert(); }, 20s);
        spin(200ms);

        EXPECT_EQ(exitRequested.count(), c.handedOver ? 1 : 0);
        EXPECT_EQ(h.app.window()->isVisible(), !c.handedOver);
        EXPECT_EQ(h.mainView() != nullptr, c.mainViewHere);
        EXPECT_EQ(h.loginView() != nullptr, !c.mainViewHere);
        EXPECT_EQ(h.app.sessionAlert() != nullptr, c.keyringRefuses);
        // Starting and taking over are separate facts: the declining successor has a process id
        // although the main view appears here.
        EXPECT_EQ(handOver.successorProcessId() != 0, c.successorStarted);
        EXPECT_EQ(instance.isListening(), !c.handedOver);
        if (c.mainViewHere)
            EXPECT_TRUE(h.mainView()->isVisible());
        // kill() reads 0 and negative numbers as process groups or as all processes, so the id is
        // checked before a signal is sent.
        if (const qint64 pid = handOver.successorProcessId(); pid > 1 && c.handedOver)
            ::kill(pid_t(pid), SIGTERM);
    }
}

TEST(KavoroApp, EndToEndSignInThroughTheWebLogin) {
    AppHarness h;
    // Valid until the main view replaces it. After the wait for mainView() below, the test goes
    // through the harness and no longer uses this pointer.
    LoginView* login = h.loginView();
    ASSERT_NE(login, nullptr);
    h.app.window()->resize(1000, 680);
    QCoreApplication::processEvents();
    login->grab().save(screenshotPath("welcome-panel.png"));

    QTest::mouseClick(login->findChild<QPushButton*>("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            // The null test has to come first, as the web view exists only after the click. The
            // path is compared too, because a page that is not loading need not be the sign-in
            // page yet.
            return login->webAuthView() && !login->webAuthView()->page()->isLoading() &&
                   login->webAuthView()->page()->url().path() == QLatin1String("/authorize");
        },
        20s));
    spin(300ms);
    login->grab().save(screenshotPath("web-login-panel.png"));

    // runJavaScript() returns before the page has run the script, so the effect is awaited through
    // the login view's state.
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
    // Both values follow from the phone number typed above: the id is u- plus the whole number,
    // and the display name ends in its last four digits, 5678.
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
        // For add and remove an empty optional means success and a text is the reason for failure;
        // for find it means there is no such item. The service name is ignored, so the account
        // alone is the key.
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
    // The store already holds a token and a user id, so the app comes up signed in, with the main
    // view and no hand-back.
    AppHarness h(keeping);
    ASSERT_TRUE(h.auth->isLoggedIn());
    ASSERT_NE(h.mainView(), nullptr);

    h.auth->logout();
    // The session ends in this process even though the stored items could not be removed; the
    // alert is what tells the user about the rest.
    EXPECT_FALSE(h.auth->isLoggedIn());
    EXPECT_NE(h.loginView(), nullptr);
    QPointer<QMessageBox> alert = h.app.sessionAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->windowTitle(), "登录信息无法删除");
    EXPECT_TRUE(alert->text().contains("不会自动登录")) << alert->text().toStdString();
}
