/*
 * Loads small web pages from a local dev service into the web view and checks which pairs of app
 * id and secret come back through its callback. A harness owns the view, collects the reports in a
 * list and lets a test run script inside the page. The tests wait for a report, or spin past the
 * time in which one could come. The last test leaves the browser out and posts messages straight
 * to the coordinator, to check the rules for accepting a message one by one.
 */
#include "views/software/QQBotWebView.h"

#include "views/software/QQBotWebViewCoordinator.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

using kavoro::QQBotWebView;
using kavoro::QQBotWebViewCoordinator;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// 32 letters and digits, inside the range of 20 to 64 used below; the cases shorten it with left()
// or join copies of it to reach the edges of that range.
const QString secret32 = QStringLiteral("Ab5kYi7iDo3nRt0sTi8vQk2eHh7eEn8B");

struct Report {
    QString appId;
    QString appSecret;
};

// The view's callback captures this, so a harness has to stay where it was built: the unique_ptr
// members rule out copying and the declared destructor rules out an implicit move. The profile is
// declared first and so destroyed last, because a QWebEngineProfile must outlive the pages that
// use it.
struct Harness {
    // A profile built without a name is off the record: cookies and cache stay in memory, and one
    // case cannot see what another left behind.
    std::unique_ptr<QWebEngineProfile> profile = std::make_unique<QWebEngineProfile>();
    QList<Report> reports;
    std::unique_ptr<QQBotWebView> view;
    std::unique_ptr<QSignalSpy> loaded;

    // The argument is joined to the origin as it stands, so it has to start with a slash.
    explicit Harness(const QString& pathAndQuery) {
        QQBotWebView::Options options;
        options.profile = profile.get();
        view = std::make_unique<QQBotWebView>(
            QUrl(DevServiceProcess::instance().origin() + pathAndQuery),
            [this](const QString& appId, const QString& appSecret) {
                reports.append({appId, appSecret});
            },
            options);
        // No turn of the event loop lies between building the view and attaching this spy, so an
        // asynchronous load begun by the constructor is still counted.
        loaded = std::make_unique<QSignalSpy>(view->page(), &QWebEnginePage::loadFinished);
        view->resize(700, 500);
        view->show();
    }
    // The view goes first, while the list its callback appends to and the profile behind its page
    // still exist.
    ~Harness() { view.reset(); }
    // Counts loads since construction, not since the call. After the first load it returns at
    // once, so a reload has to be awaited with a higher count.
    bool waitForLoad() {
        return waitUntil([&] { return loaded->count() >= 1; }, 20s);
    }
    // The count is the total since construction and a lower bound; a surplus report shows only
    // when a test compares the size afterwards.
    bool waitForReports(int count, std::chrono::milliseconds timeout = 10s) {
        return waitUntil([&] { return reports.size() >= count; }, timeout);
    }
    QVariant run(const QString& script) { return evaluate(view->page(), script); }
};

// A page of the dev service with the given body.
QString servePage(const QString& name, const QString& body) {
    // The name becomes part of the path, so cases with different names do not overwrite each
    // other's page.
    const QString path = QStringLiteral("/qqbot-test/") + name + QStringLiteral(".html");
    // The body is encoded as UTF-8 and both the header and the meta tag say so, which keeps the
    // Chinese text of a case readable in the page.
    DevServiceProcess::instance().setReply(
        {.path = path,
         .headers = {{QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8")}},
         .body = (QStringLiteral("<!DOCTYPE html><html><head><meta charset=utf-8></head><body>") + body +
                  QStringLiteral("</body></html>"))
                     .toUtf8()});
    return path;
}

TEST(QQBotWebView, FindsTheValuesInTextAndMarkup) {
    const QString digits19 = QStringLiteral("1234567890123456789");
    // Three copies give 96 characters, cut to 70: six more than the 64 the last case expects back.
    // The 19 digits are likewise expected to shrink to 15.
    const QString chars70 = QString(secret32 + secret32 + secret32).left(70);
    ASSERT_EQ(chars70.size(), 70);
    // In "markup-only" the values stand inside a script element, so they are in the page's source
    // but not in its rendered text. In "no-separator" label and value touch: "AppID1234567890" has
    // to give "1234567890".
    const struct {
        const char* name;
        QString body;
        QString appId;
        QString appSecret;
    } cases[] = {
        {"rendered", QStringLiteral("<p>AppID: 1234567890</p><p>AppSecret: %1</p>").arg(secret32),
         QStringLiteral("1234567890"), secret32},
        {"markup-only",
         QStringLiteral(
             "<p>机器人已创建</p><script>var bot = {\"appId\":\"87654321\",\"appSecret\":\"%1\"};</script>")
             .arg(secret32),
         QStringLiteral("87654321"), secret32},
        {"lower-case-labels",
         QStringLiteral("<p>appid: 11223344</p><p>appsecret: %1</p>").arg(secret32.left(20)),
         QStringLiteral("11223344"), secret32.left(20)},
        {"upper-case-labels", QStringLiteral("<p>APPID 556677889</p><p>APPSECRET %1</p>").arg(secret32),
         QStringLiteral("556677889"), secret32},
        {"no-separator", QStringLiteral("<p>AppID1234567890</p><p>AppSecret%1</p>").arg(secret32),
         QStringLiteral("1234567890"), secret32},
        {"cut-to-length", QStringLiteral("<p>AppID: %1</p><p>AppSecret: %2</p>").arg(digits19, chars70),
         digits19.left(15), chars70.left(64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(servePage(QString::fromLatin1(c.name), c.body));
        ASSERT_TRUE(h.waitForLoad());
        ASSERT_TRUE(h.waitForReports(1));
        EXPECT_EQ(h.reports[0].appId, c.appId);
        EXPECT_EQ(h.reports[0].appSecret, c.appSecret);
        // waitForReports returns with the first report and would not notice a second one, so a
        // repeat gets time to arrive before the count is compared.
        spin(300ms);
        EXPECT_EQ(h.reports.size(), 1) << "one document reports once";
    }
}

// None of these pages holds a complete pair: the secret is all asterisks, or absent, or the id has
// seven digits where eight are the least accepted.
TEST(QQBotWebView, MaskedSecretAndRejectedValuesAreNotReported) {
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"masked",
         QStringLiteral("<p>AppID: 1234567890</p><p>AppSecret: ********************************</p>")},
        {"only-app-id", QStringLiteral("<p>AppID: 1234567890</p>")},
        {"short-app-id", QStringLiteral("<p>AppID: 1234567</p><p>AppSecret: %1</p>").arg(secret32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(servePage(QString::fromLatin1(c.name), c.body));
        ASSERT_TRUE(h.waitForLoad());
        // A page script posting its own message with values outside the accepted classes.
        h.run(QStringLiteral(
                  "window.webkit.messageHandlers.credentials.postMessage({appId: '1234567', "
                  "appSecret: '%1'}); window.__kavoroBridge('other', {appId: '12345678', appSecret: '%1'});"
                  "window.webkit.messageHandlers.credentials.postMessage({appId: '12345678', "
                  "appSecret: 'abc-defghijklmnopqrstuvwxyz'});")
                  .arg(secret32));
        spin(2500ms); // past one timer tick
        EXPECT_TRUE(h.reports.isEmpty());
    }
}

// The page starts with an id alone and gets its secret later, once as a text node and once, after
// a reload, as an attribute. A reload makes a new document that may report again, so the total
// goes from 1 to 2.
TEST(QQBotWebView, SecondValueAddedLaterIsFoundByTheObserverOrTheTimer) {
    Harness h(
        servePage(QStringLiteral("later"), QStringLiteral("<p id=a>AppID: 1234567890</p><div id=b></div>")));
    ASSERT_TRUE(h.waitForLoad());
    spin(500ms);
    EXPECT_TRUE(h.reports.isEmpty());

    // A new text node: the observer sees it at once.
    QElapsedTimer clock;
    clock.start();
    h.run(
        QStringLiteral("document.getElementById('b').appendChild(document.createTextNode('AppSecret: %1'));")
            .arg(secret32));
    ASSERT_TRUE(h.waitForReports(1, 3s));
    EXPECT_EQ(h.reports[0].appSecret, secret32);

    // An attribute change is not observed: the next 2000 ms tick finds it in the markup.
    h.run(QStringLiteral("location.reload();"));
    // Waits for the second loadFinished; on the count of the first load the script below could
    // still run in the old document.
    ASSERT_TRUE(waitUntil([&] { return h.loaded->count() >= 2; }, 20s));
    // The reloaded page no longer has the text node added before, so this attribute is the only
    // source of a secret. Its 24 characters tell the second report from the first, which had 32.
    h.run(QStringLiteral("document.getElementById('b').setAttribute('data-config', 'appSecret=%1');")
              .arg(secret32.left(24)));
    clock.restart();
    ASSERT_TRUE(h.waitForReports(2, 5s));
    EXPECT_EQ(h.reports[1].appId, QStringLiteral("1234567890"));
    EXPECT_EQ(h.reports[1].appSecret, secret32.left(24));
}

// The outer page holds no values itself; each iframe reveals its own pair through the query
// string. Both frames feed the same callback, so one must not suppress the other's report.
TEST(QQBotWebView, EveryFrameReportsOnItsOwn) {
    const QString path =
        servePage(QStringLiteral("frames"),
                  QStringLiteral("<iframe src=\"/qqbot/openclaw/index.html?reveal=text\"></iframe>"
                                 "<iframe src=\"/qqbot/openclaw/index.html?reveal=markup\"></iframe>"));
    Harness h(path);
    ASSERT_TRUE(h.waitForReports(2, 20s));
    spin(500ms);
    ASSERT_EQ(h.reports.size(), 2);
    QStringList ids{h.reports[0].appId, h.reports[1].appId};
    // The frames load independently and may report in either order, so the ids are sorted before
    // they are compared.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1029384756"), QStringLiteral("2233445566")}));
}

TEST(QQBotWebView, DevServicePageRevealsAfterAClick) {
    const struct {
        const char* button;
        QString appId;
        QString appSecret;
    } cases[] = {
        {"reveal-text", QStringLiteral("1029384756"), QStringLiteral("Kv7mQ2xZ9pLr4TnB8wYc3HsD6fGj1UaE")},
        {"reveal-markup", QStringLiteral("2233445566"), QStringLiteral("MarkupOnlySecret0123456789abcdef")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Harness h(QStringLiteral("/qqbot/openclaw/index.html"));
        ASSERT_TRUE(h.waitForLoad());
        // An opaque page: a transparent one stays blank under software GL (no GPU).
        EXPECT_EQ(h.view->page()->backgroundColor().alpha(), 255);
        spin(300ms);
        // Nothing may be reported before the click, which ties the report awaited below to the
        // revealed values.
        EXPECT_TRUE(h.reports.isEmpty());
        h.run(QStringLiteral("document.getElementById('%1').click();").arg(QLatin1String(c.button)));
        ASSERT_TRUE(h.waitForReports(1, 5s));
        EXPECT_EQ(h.reports[0].appId, c.appId);
        EXPECT_EQ(h.reports[0].appSecret, c.appSecret);
    }
}

// Except for the missing or malformed part its name describes, each rejected row follows the valid
// one, so a failing name points to the rule concerned.
TEST(QQBotWebViewCoordinator, ChecksEveryMessage) {
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> items) {
        QVariantMap m;
        for (const auto& [k, v] : items)
            m.insert(k, v);
        return QVariant(m);
    };
    const QString id = QStringLiteral("12345678");
    // The lengths lie on both sides of the limits: 7 and 16 digits fail where 8 and 15 pass, 19
    // and 65 characters fail where 64 pass. The rows with a dash and an é have 22 and 21
    // characters, so their length is not what rejects them. An extra text value is tolerated, an
    // extra number is not.
    const struct {
        const char* name;
        QString messageName;
        QVariant body;
        bool accepted;
    } cases[] = {
        {"valid", QStringLiteral("credentials"), map({{"appId", id}, {"appSecret", secret32}}), true},
        {"extra text key", QStringLiteral("credentials"),
         map({{"appId", id}, {"appSecret", secret32}, {"note", QStringLiteral("x")}}), true},
        {"15 digits, 64 chars", QStringLiteral("credentials"),
         map({{"appId", QStringLiteral("123456789012345")}, {"appSecret", QString(secret32 + secret32)}}),
         true},
        {"other name", QStringLiteral("credential"), map({{"appId", id}, {"appSecret", secret32}}), false},
        {"name case", QStringLiteral("Credentials"), map({{"appId", id}, {"appSecret", secret32}}), false},
        {"list body", QStringLiteral("credentials"), QVariant(QVariantList{id, secret32}), false},
        {"text body", QStringLiteral("credentials"), QVariant(id), false},
        {"number value", QStringLiteral("credentials"),
         map({{"appId", id}, {"appSecret", secret32}, {"n", 1.0}}), false},
        {"numeric app id", QStringLiteral("credentials"),
         map({{"appId", 12345678.0}, {"appSecret", secret32}}), false},
        {"missing secret", QStringLiteral("credentials"), map({{"appId", id}}), false},
        {"missing id", QStringLiteral("credentials"), map({{"appSecret", secret32}}), false},
        {"7 digits", QStringLiteral("credentials"),
         map({{"appId", QStringLiteral("1234567")}, {"appSecret", secret32}}), false},
        {"16 digits", QStringLiteral("credentials"),
         map({{"appId", QStringLiteral("1234567890123456")}, {"appSecret", secret32}}), false},
        {"full-width digit", QStringLiteral("credentials"),
         map({{"appId", QStringLiteral("1234567８")}, {"appSecret", secret32}}), false},
        {"19-char secret", QStringLiteral("credentials"),
         map({{"appId", id}, {"appSecret", secret32.left(19)}}), false},
        {"65-char secret", QStringLiteral("credentials"),
         map({{"appId", id}, {"appSecret", QString(secret32 + secret32 + QStringLiteral("a"))}}), false},
        {"secret with dash", QStringLiteral("credentials"),
         map({{"appId", id}, {"appSecret", secret32.left(20) + QStringLiteral("-x")}}), false},
        {"secret with letter é", QStringLiteral("credentials"),
         map({{"appId", id}, {"appSecret", secret32.left(20) + QStringLiteral("é")}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Report> reports;
        QQBotWebViewCoordinator coordinator([&](const QString& appId, const QString& appSecret) {
            reports.append({appId, appSecret});
        });
        coordinator.postMessage(c.messageName, c.body);
        EXPECT_TRUE(reports.isEmpty()) << "handed on in a later main-thread turn, not inside the call";
        // The accepted pair is delivered by the event loop during this wait; for a rejected
        // message it is the time in which nothing may arrive.
        spin(50ms);
        ASSERT_EQ(reports.size(), c.accepted ? 1 : 0);
        if (c.accepted) {
            // The expected values are read back from the row itself, so an accepted pair has to
            // arrive unchanged.
            const QVariantMap body = c.body.toMap();
            EXPECT_EQ(reports[0].appId, body.value(QStringLiteral("appId")).toString());
            EXPECT_EQ(reports[0].appSecret, body.value(QStringLiteral("appSecret")).toString());
        }
    }
}

} // namespace
