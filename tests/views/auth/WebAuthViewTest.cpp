/*
 * Drives a real web view against a local dev service and checks how it treats navigations, its
 * injected style sheet, its time-out and its background. The harness builds the view, counts
 * loading notices, gathers hand-back URLs and spies on finished loads; the tests poll those
 * records, because page work ends at no fixed moment. Canned replies go to one shared service
 * instance, so each has to be set before the page that asks for it is requested. The decision
 * table at the end calls a static function and needs no page.
 */
#include "views/auth/WebAuthView.h"

#include "support/UiTestSupport.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEnginePage>

using kavoro::WebAuthView;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The view's callbacks capture `this` and write to `loading` and `handBacks`. Those are declared
// before `view`, so they are destroyed after it and a late callback still finds them. For the same
// reason a Harness must stay where it was built: a moved one would leave the callbacks pointing at
// the old object.
struct Harness {
    DevServiceProcess& service = DevServiceProcess::instance();
    int loading = 0;
    QList<QUrl> handBacks;
    std::unique_ptr<WebAuthView> view;
    std::unique_ptr<QSignalSpy> finished;

    explicit Harness(const QString& path = QStringLiteral("/authorize?state=S"),
                     WebAuthView::Options options = {}) {
        // Filled in only when the caller named no domains, so a test can set another option alone,
        // as the time-out test does with `requestTimeout`.
        if (options.accountDomains.isEmpty())
            options.accountDomains = {QStringLiteral("kavoro.localhost"), QStringLiteral("127.0.0.1")};
        view = std::make_unique<WebAuthView>(
            QUrl(service.origin() + path), [this] { ++loading; },
            [this](const QUrl& url) { handBacks.append(url); }, options);
        view->resize(600, 500);
        view->show();
        finished = std::make_unique<QSignalSpy>(view->page(), &QWebEnginePage::loadFinished);
    }
    // `count` is the total since the spy was attached, not the number of new loads: after the
    // first load a caller waits for 2, or for a remembered count plus one. Failed loads count too,
    // since the signal's success flag is not looked at here.
    bool waitForLoads(int count, std::chrono::milliseconds timeout = 20s) {
        return waitUntil([&] { return finished->count() >= count; }, timeout);
    }
    // Counts through a selector because it matches all elements sharing the id; getElementById
    // would return the first and hide a duplicate.
    int styleElements() {
        return evaluate(view->page(), QStringLiteral("document.querySelectorAll('#%1').length")
                                          .arg(QLatin1String(WebAuthView::styleElementId)))
            .toInt();
    }
    // The script throws while the page has no such element, so a caller that may be early has to
    // poll.
    QString styleText() {
        return evaluate(view->page(), QStringLiteral("document.getElementById('%1').textContent")
                                          .arg(QLatin1String(WebAuthView::styleElementId)))
            .toString();
    }
};

// The query of a hand-back URL as the page asked for it; the engine may add a "/" path.
void expectSameHandBack(const QUrl& received, const QUrl& sent) {
    EXPECT_EQ(received.scheme(), sent.scheme());
    EXPECT_EQ(received.host(), sent.host());
    EXPECT_TRUE(received.path().isEmpty() || received.path() == QLatin1String("/"))
        << qPrintable(received.path());
    // Comparing the encoded form checks the escapes themselves: `t%2B1` may not arrive as `t+1`,
    // which a form decoder would read as a space.
    EXPECT_EQ(received.query(QUrl::FullyEncoded), sent.query(QUrl::FullyEncoded));
}

TEST(WebAuthView, NavigationPolicyInARealPage) {
    Harness h;
    ASSERT_TRUE(h.waitForLoads(1));
    const QString port = QString::number(h.service.port());
    const QUrl handBack(
        QStringLiteral("x-kavoro://auth?token=t%2B1&api_key=k&user_id=u1&display_name=%E5%BC%A0&state=S"));
    // The second route to a hand-back: the server's 302 names the custom scheme, so no page script
    // is involved.
    h.service.setReply({.path = QStringLiteral("/redirect-back"),
                        .status = 302,
                        .headers = {{QStringLiteral("Location"), handBack.toString(QUrl::FullyEncoded)}}});

    // The callback rows pin down a case-sensitive prefix test on the path: `/auth/callbackx` still
    // gives a notice, `/Auth/callback` gives none. The host has to equal a domain or end with one,
    // so `login.kavoro.localhost` counts and `other.localhost` does not.
    const struct {
        const char* name;
        QString url;
        bool isHandBack;
        int loading; // callback-page notices expected
    } cases[] = {
        {"hand-back by script", handBack.toString(QUrl::FullyEncoded), true, 0},
        {"hand-back by redirect", QStringLiteral("http://127.0.0.1:%1/redirect-back").arg(port), true, 0},
        {"callback page, host equal to a domain",
         QStringLiteral("http://127.0.0.1:%1/auth/callback").arg(port), false, 1},
        {"callback path with suffix", QStringLiteral("http://127.0.0.1:%1/auth/callback/done").arg(port),
         false, 1},
        {"callback path run on", QStringLiteral("http://127.0.0.1:%1/auth/callbackx?a=1").arg(port), false,
         1},
        {"callback path in other letter case", QStringLiteral("http://127.0.0.1:%1/Auth/callback").arg(port),
         false, 0},
        {"host ending with a domain",
         QStringLiteral("http://login.kavoro.localhost:%1/auth/callback").arg(port), false, 1},
        {"host equal to the other domain",
         QStringLiteral("http://kavoro.localhost:%1/auth/callback").arg(port), false, 1},
        {"host of another service", QStringLiteral("http://other.localhost:%1/auth/callback").arg(port),
         false, 0},
        {"another path on the account host", QStringLiteral("http://127.0.0.1:%1/authorize?x=1").arg(port),
         false, 0},
        {"no host", QStringLiteral("about:blank"), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in the same page, so the records are cleared here, while the load count
        // cannot be and is remembered instead.
        h.loading = 0;
        h.handBacks.clear();
        const QUrl before = h.view->page()->url();
        const int loads = int(h.finished->count());
        // The URL is pasted between single quotes, so a case's URL must contain no quote or
        // backslash.
        h.view->page()->runJavaScript(QStringLiteral("window.location.assign(%1)")
                                          .arg(QStringLiteral("'") + c.url + QStringLiteral("'")));
        if (c.isHandBack) {
            ASSERT_TRUE(waitUntil([&] { return !h.handBacks.isEmpty(); }));
            // Leaves time for a second hand-back of the same navigation to show up before the size
            // is checked.
            spin(300ms);
            ASSERT_EQ(h.handBacks.size(), 1);
            expectSameHandBack(h.handBacks.first(), handBack);
            EXPECT_EQ(h.view->page()->url(), before); // cancelled: the page stays
        } else {
            ASSERT_TRUE(h.waitForLoads(loads + 1));
            spin(100ms);
            EXPECT_TRUE(h.handBacks.isEmpty());
            EXPECT_EQ(h.view->page()->url().toString(), QUrl(c.url).toString());
        }
        EXPECT_EQ(h.loading, c.loading);
    }
}

TEST(WebAuthView, CallbackPageIsNoticedBeforeItsHandBack) {
    Harness h;
    ASSERT_TRUE(h.waitForLoads(1));
    // The dev service's callback page hands back by script a moment after it has loaded.
    h.view->page()->runJavaScript(
        QStringLiteral("window.location.assign('/auth/callback?phone=13800000000&state=S')"));
    ASSERT_TRUE(waitUntil([&] { return !h.handBacks.isEmpty(); }));
    EXPECT_EQ(h.loading, 1);
    // The user id is `u-` followed by the phone number sent above, which ties this hand-back to
    // the request made here.
    EXPECT_EQ(QUrlQuery(h.handBacks.first()).queryItemValue(QStringLiteral("user_id")),
              QStringLiteral("u-13800000000"));
    EXPECT_EQ(h.styleElements(), 1); // the callback page got the sheet too
}

TEST(WebAuthView, StyleSheetIsInjectedOnceAfterEveryLoad) {
    Harness h;
    ASSERT_TRUE(h.waitForLoads(1));
    // The element may appear a little after the load is reported as finished, hence the polling.
    ASSERT_TRUE(waitUntil([&] { return h.styleElements() == 1; }));
    EXPECT_EQ(h.styleText(), WebAuthView::nativeStyleSheet());
    // Reads the computed style, so the sheet has to take effect and not merely be present in the
    // document.
    EXPECT_EQ(
        evaluate(h.view->page(), QStringLiteral("getComputedStyle(document.getElementById('login-button'))"
                                                ".borderRadius"))
            .toString(),
        QStringLiteral("6px"));

    // A reload makes a new document without the earlier element, so finding one again means the
    // sheet was injected anew.
    h.view->page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(h.waitForLoads(2));
    ASSERT_TRUE(waitUntil([&] { return h.styleElements() == 1; }));
    spin(200ms);
    EXPECT_EQ(h.styleElements(), 1);

    // A second run in the same document replaces the element instead of adding one.
    h.view->page()->runJavaScript(WebAuthView::injectionScript(WebAuthView::nativeStyleSheet()));
    spin(200ms);
    EXPECT_EQ(h.styleElements(), 1);
}

TEST(WebAuthView, PageThatAlreadyHasTheElementEndsWithOneHoldingTheSheet) {
    // Has to come before the Harness, whose constructor asks for this page.
    DevServiceProcess::instance().setReply(
        {.path = QStringLiteral("/styled"),
         .headers = {{QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8")}},
         .body = "<!DOCTYPE html><html><head><style id=\"__kavoro_native_css__\">p{}</style></head>"
                 "<body><p>x</p></body></html>"});
    Harness h(QStringLiteral("/styled"));
    ASSERT_TRUE(h.waitForLoads(1));
    // Waits for the text and not for the count, which is 1 from the start because the page brings
    // its own element holding `p{}`.
    ASSERT_TRUE(waitUntil([&] { return h.styleText() == WebAuthView::nativeStyleSheet(); }));
    EXPECT_EQ(h.styleElements(), 1);
}

TEST(WebAuthView, SheetTextWithBackticksBackslashesAndPlaceholdersStaysVerbatim) {
    Harness h;
    ASSERT_TRUE(h.waitForLoads(1));
    // Once C++ has read the literal, each `\\\\` is two backslashes. Pasted raw into a JavaScript
    // template literal, the backtick would end the string, each pair would shrink to one backslash
    // and `${document.title}` would be replaced by the title.
    const QString sheet = QStringLiteral("a::after { content: \"`\\\\` ${document.title} \\\\${x}\"; }");
    h.view->page()->runJavaScript(WebAuthView::injectionScript(sheet));
    ASSERT_TRUE(waitUntil([&] { return h.styleText() == sheet; })) << qPrintable(h.styleText());
    EXPECT_EQ(h.styleElements(), 1);
}

TEST(WebAuthView, InitialRequestIsStoppedAfterItsTimeOut) {
    DevServiceProcess::instance().setReply(
        {.path = QStringLiteral("/slow"), .body = "<p>late</p>", .delayMs = 4000});
    // The reply takes 4000 ms, the view gives up after 500 ms and the wait below ends at 3000 ms,
    // so the late reply cannot make this test pass.
    Harness h(QStringLiteral("/slow"), {.requestTimeout = 500ms});
    ASSERT_TRUE(h.waitForLoads(1, 3000ms));
    EXPECT_FALSE(h.finished->first().first().toBool());
    // Long enough to notice a second loadFinished for the same request.
    spin(500ms);
    EXPECT_EQ(h.finished->count(), 1);
}

TEST(WebAuthView, PageDrawsOnAnOpaqueBackgroundOfTheWindowColour) {
    // With a transparent page, software GL (machines without a GPU) showed nothing at all;
    // offscreen draws either way, so the colour itself is what this test can hold on to.
    Harness h;
    ASSERT_TRUE(h.waitForLoads(1));
    EXPECT_EQ(h.view->page()->backgroundColor(), kavoro::Theme::windowBackground());
    EXPECT_EQ(h.view->page()->backgroundColor().alpha(), 255);
    // The login page's button is blue.
    const QColor blue(0x00, 0x7A, 0xFF);
    auto bluePixels = [&] {
        // Samples every second pixel both ways, a quarter of the image, so more than 200 hits
        // stand for roughly 800 blue pixels. The margin of 12 per channel allows for small
        // differences in rendering.
        const QImage image = h.view->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - blue.red()) < 12 && qAbs(c.green() - blue.green()) < 12 &&
                    qAbs(c.blue() - blue.blue()) < 12)
                    ++count;
            }
        return count;
    };
    // Painting can lag behind the end of the load, so the grab is repeated until the button shows.
    EXPECT_TRUE(waitUntil([&] { return bluePixels() > 200; }, 10s)) << bluePixels();
    h.view->grab().save(screenshotPath(QStringLiteral("web-auth-view.png")));
}

TEST(WebAuthView, DecisionRules) {
    const QStringList domains = {QStringLiteral("kavoro.com"), QStringLiteral("kavoro.cn")};
    using D = WebAuthView::NavigationDecision;
    // For a hand-back the scheme alone decides, so a bare `x-kavoro:` is enough.
    // `kavoro.com.evil.org` contains a domain but does not end with it, and `/auth/callbac` is one
    // letter short of the path; both are allowed as ordinary pages.
    const struct {
        const char* url;
        D decision;
    } cases[] = {
        {"", D::allow},
        {"x-kavoro://auth?token=1", D::handBack},
        {"x-kavoro:", D::handBack},
        {"X-KAVORO://auth", D::handBack}, // schemes are case-insensitive: QUrl lowers them
        {"https://api.kavoro.com/auth/callback?code=1", D::callbackPage},
        {"https://kavoro.cn/auth/callback", D::callbackPage},
        {"https://evilkavoro.com/auth/callback", D::callbackPage}, // a plain test on the end of the host
        {"https://kavoro.com.evil.org/auth/callback", D::allow},
        {"https://kavoro.com/auth/callbac", D::allow},
        {"https://kavoro.com/", D::allow},
        {"data:text/html,hello", D::allow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebAuthView::decide(QUrl(QString::fromLatin1(c.url)), domains), c.decision);
    }
}

} // namespace
