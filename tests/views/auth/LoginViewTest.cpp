/*
 * Exercises LoginView from the welcome panel to a signed-in user, with the dev service as the
 * account service and clicks and page scripts as the user. Opening the web login stores a fresh
 * oauth_state in the settings and puts the same value in the page's address; a hand-back counts if
 * it carries the state still stored. The callback page raises the success overlay, the hand-back
 * URL is then held as pending for a short delay, and after it the sign-in takes place. Leaving the
 * web login removes the state, and a sign-in that fails clears the overlay.
 */
#include "views/auth/LoginView.h"

#include "support/UiTestSupport.h"
#include "views/auth/WebAuthView.h"

#include <gtest/gtest.h>

#include <functional>

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using kavoro::LoginView;
using kavoro::WebAuthView;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The environment is the base and the view a member, so the view is built after the auth object
// exists and destroyed while it still stands.
struct LoginHarness : AuthTestEnvironment {
    LoginView view{*auth};
    LoginHarness() {
        view.resize(900, 600);
        view.show();
    }
    QPushButton* button(const char* name) { return view.findChild<QPushButton*>(QString::fromLatin1(name)); }
    QWidget* widget(const char* name) { return view.findChild<QWidget*>(QString::fromLatin1(name)); }
    bool waitForPage() {
        return waitUntil(
            [&] {
                // A page that has not begun to load is not loading either, so the path is checked
                // too; it tells the sign-in page from a blank one.
                return view.webAuthView() && !view.webAuthView()->page()->isLoading() &&
                       view.webAuthView()->page()->url().path() == QLatin1String("/authorize");
            },
            20s);
    }
};

TEST(LoginView, WelcomePanelThenAFreshWebLoginForEveryOpening) {
    LoginHarness h;
    EXPECT_TRUE(h.widget("welcomePanel")->isVisible());
    EXPECT_FALSE(h.view.showWebView());
    EXPECT_EQ(h.view.webAuthView(), nullptr);

    QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
    EXPECT_TRUE(h.view.showWebView());
    EXPECT_TRUE(h.widget("webLoginPanel")->isVisible());
    ASSERT_NE(h.view.webAuthView(), nullptr);
    const QString firstState = h.settings->value("oauth_state").toString();
    EXPECT_EQ(QUrlQuery(h.view.webAuthView()->url()).queryItemValue("state"), firstState);
    EXPECT_EQ(h.view.webAuthView()->url().path(), QStringLiteral("/authorize"));
    QPointer<WebAuthView> first = h.view.webAuthView();
    ASSERT_TRUE(h.waitForPage());
    EXPECT_FALSE(h.widget("loginSuccessOverlay")->isVisible());
    // The invisible twin of the back button keeps the title centred.
    const QWidget* bar = h.widget("webLoginTopBar");
    const QWidget* title = h.widget("webLoginTitle");
    EXPECT_NEAR(title->geometry().center().x(), bar->width() / 2, 2);

    QTest::mouseClick(h.button("backButton"), Qt::LeftButton);
    EXPECT_FALSE(h.view.showWebView());
    EXPECT_TRUE(h.widget("welcomePanel")->isVisible());
    EXPECT_TRUE(waitUntil([&] {
        // Deferred deletions may stay queued while the test itself pumps events, so they are
        // carried out by hand in each round of the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));

    QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
    ASSERT_NE(h.view.webAuthView(), nullptr);
    const QString secondState = h.settings->value("oauth_state").toString();
    // A state reused from the first opening would let an old hand-back into the new login.
    EXPECT_NE(secondState, firstState);
    EXPECT_EQ(QUrlQuery(h.view.webAuthView()->url()).queryItemValue("state"), secondState);
    ASSERT_TRUE(h.waitForPage());
}

// A login the user left is not taken back: its state goes when the user goes back, and when
// the page itself goes while the web login is open.
TEST(LoginView, LeavingTheWebLoginForgetsItsPendingLogin) {
    LoginHarness h;
    QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
    const QString state = h.settings->value("oauth_state").toString();
    ASSERT_FALSE(state.isEmpty());
    QTest::mouseClick(h.button("backButton"), Qt::LeftButton);
    EXPECT_FALSE(h.settings->contains("oauth_state"));
    // The hand-back carries the very state of the login that was left; it is refused because that
    // state is no longer stored.
    h.auth->handleCallback(h.handBackWithState("u-late", "乙", state));
    EXPECT_FALSE(h.auth->isLoggedIn());

    QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(h.settings->contains("oauth_state"));
    {
        // The second view shares the auth object and so the one stored state. It is destroyed with
        // its web login open, without a press of the back button.
        LoginView other(*h.auth);
        other.openWebLogin();
    }
    EXPECT_FALSE(h.settings->contains("oauth_state"));
}

TEST(LoginView, CallbackPageShowsTheOverlayAndTheHandBackArrivesAfterTheDelay) {
    LoginHarness h;
    QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(h.waitForPage());
    QPointer<WebAuthView> web = h.view.webAuthView();

    QElapsedTimer sinceHandBack;
    // Sign in on the dev service's login page like a user would.
    web->page()->runJavaScript(QStringLiteral("document.getElementById('phone').value = '13800001234';"
                                              "document.getElementById('password').value = 'secret';"
                                              "document.getElementById('login-form').submit();"));
    ASSERT_TRUE(waitUntil([&] { return h.view.isLoginCompleting(); }, 20s));
    EXPECT_TRUE(h.widget("loginSuccessOverlay")->isVisible());
    EXPECT_TRUE(h.button("backButton")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return h.view.pendingCallbackURL().has_value(); }, 20s));
    // The clock starts when the poll notices the URL, a little after it came, so the measured
    // delay can fall short of the real one; the bounds of 750 and 1500 ms leave room for that and
    // for a slow machine.
    sinceHandBack.start();
    EXPECT_FALSE(h.auth->isLoggedIn());
    ASSERT_TRUE(waitUntil([&] { return h.auth->isLoggedIn(); }, 3s));
    EXPECT_GE(sinceHandBack.elapsed(), 750);
    EXPECT_LE(sinceHandBack.elapsed(), 1500);
    EXPECT_EQ(h.auth->userId(), QStringLiteral("u-13800001234"));
    EXPECT_EQ(h.auth->displayName(), QStringLiteral("用户1234"));
}

TEST(LoginView, TwoHandBacksInQuickSuccessionBothUseTheLatestURL) {
    LoginHarness h;
    QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(h.waitForPage());
    const QString state = h.settings->value("oauth_state").toString();
    const QUrl first = h.handBackWithState("first-user", "甲", state);
    const QUrl second = h.handBackWithState("second-user", "乙", state);
    // The second hand-back follows 100 ms after the first, well inside the delay of at least 750
    // ms that the test above checks. Both URLs are filled in by one arg() call, so that percent
    // escapes in the first, such as %94, are not taken for place markers.
    h.view.webAuthView()->page()->runJavaScript(
        QStringLiteral(
            "window.location.assign('%1'); setTimeout(function () { window.location.assign('%2'); }, 100);")
            .arg(first.toString(QUrl::FullyEncoded), second.toString(QUrl::FullyEncoded)));
    ASSERT_TRUE(waitUntil(
        [&] {
            return h.view.pendingCallbackURL() &&
                   QUrlQuery(*h.view.pendingCallbackURL()).queryItemValue("user_id") ==
                       QLatin1String("second-user");
        },
        10s));
    ASSERT_TRUE(waitUntil([&] { return h.auth->isLoggedIn(); }, 3s));
    EXPECT_EQ(h.auth->userId(), QStringLiteral("second-user"));
    spin(500ms); // the first arrival's call also ran with the second URL
    EXPECT_EQ(h.auth->userId(), QStringLiteral("second-user"));
    EXPECT_EQ(h.keychain.get("user_id"), QStringLiteral("second-user"));
    // A hand-back without the page of the callback ever loading: no overlay.
    EXPECT_FALSE(h.view.isLoginCompleting());
}

// A page at the account service's callback path whose script hands `handBack` back (none when
// empty) a moment after it has loaded.
DevServiceProcess::Reply callbackPage(const QString& handBack, int delayMs = 0) {
    QByteArray body = "<!DOCTYPE html><meta charset=utf-8><p>callback</p>";
    // The URL is placed inside single quotes of the script, so it must not contain one itself.
    if (!handBack.isEmpty())
        body += "<script>setTimeout(function () { window.location.assign('" + handBack.toUtf8() +
                "'); }, 100);</script>";
    return {.path = QStringLiteral("/auth/callback"), .body = body, .delayMs = delayMs};
}

TEST(LoginView, TheOverlayNeverStaysOverASignInThatDidNotHappen) {
    enum class Then { nothing, navigateAway, goBack };
    const struct {
        const char* name;
        // The hand-back of the callback page, from a valid state; empty: none.
        std::function<QString(LoginHarness&, const QString& state)> handBack;
        // How long the service holds the callback page back; a value above 0 also means that the
        // overlay must go before the page could load.
        int pageDelayMs;
        Then then;
    } cases[] = {
        {"no hand-back follows the page", [](LoginHarness&, const QString&) { return QString(); }, 0,
         Then::nothing},
        {"hand-back with a stale state",
         [](LoginHarness& h, const QString&) {
             return h.handBackWithState("u-stale", "甲", "stale").toString(QUrl::FullyEncoded);
         },
         0, Then::nothing},
        {"hand-back without a token",
         [](LoginHarness&, const QString& state) {
             return QStringLiteral("x-kavoro://auth?user_id=u1&state=") + state;
         },
         0, Then::nothing},
        {"hand-back without a user id",
         [](LoginHarness& h, const QString& state) {
             // The token is one the service issued, so the missing user id is the sole reason to
             // refuse.
             return QStringLiteral("x-kavoro://auth?token=") + h.service.issueToken("u1") +
                    QStringLiteral("&state=") + state;
         },
         0, Then::nothing},
        {"the page goes elsewhere while the callback loads",
         [](LoginHarness&, const QString&) { return QString(); }, 4000, Then::navigateAway},
        {"the user goes back", [](LoginHarness&, const QString&) { return QString(); }, 4000, Then::goBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginHarness h;
        QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
        ASSERT_TRUE(h.waitForPage());
        const QString state = h.settings->value("oauth_state").toString();
        // Built here because some hand-backs need the state of this opening, and set before the
        // page moves on to the callback path.
        h.service.setReply(callbackPage(c.handBack(h, state), c.pageDelayMs));
        h.view.webAuthView()->page()->runJavaScript(
            QStringLiteral("window.location.assign('/auth/callback?x=1')"));
        ASSERT_TRUE(waitUntil([&] { return h.view.isLoginCompleting(); }, 20s));
        EXPECT_TRUE(h.widget("loginSuccessOverlay")->isVisible());
        QElapsedTimer clearing;
        clearing.start();
        if (c.then == Then::navigateAway)
            h.view.webAuthView()->page()->runJavaScript(
                QStringLiteral("window.location.assign('/authorize?again=1')"));
        if (c.then == Then::goBack)
            QTest::mouseClick(h.button("backButton"), Qt::LeftButton);
        // Where nothing else happens the overlay has to give up by itself within these 10 s.
        ASSERT_TRUE(waitUntil([&] { return !h.view.isLoginCompleting(); }, 10s));
        EXPECT_FALSE(h.widget("loginSuccessOverlay")->isVisible());
        if (c.pageDelayMs > 0) { // cleared at once, long before the slow page could load
            // A page delay of 4000 ms gives a bound of 2000 ms.
            EXPECT_LT(clearing.elapsed(), c.pageDelayMs / 2);
        }
        EXPECT_FALSE(h.auth->isLoggedIn());

        // The user can always try again.
        h.service.reset();
        // The reset above takes back the prepared callback page, which the second attempt would
        // otherwise meet again. After the case of going back the welcome panel is already showing,
        // so there is no back button to press.
        if (h.view.showWebView())
            QTest::mouseClick(h.button("backButton"), Qt::LeftButton);
        QTest::mouseClick(h.button("signInButton"), Qt::LeftButton);
        EXPECT_FALSE(h.widget("loginSuccessOverlay")->isVisible());
        ASSERT_TRUE(h.waitForPage());
        h.view.webAuthView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('phone').value = '13800005678';"
                           "document.getElementById('password').value = 'secret';"
                           "document.getElementById('login-form').submit();"));
        // A full sign-in in the same window proves that nothing of the failed attempt blocks the
        // next.
        EXPECT_TRUE(waitUntil([&] { return h.auth->isLoggedIn(); }, 20s));
    }
}

} // namespace
