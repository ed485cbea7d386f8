// The app's profile on disk stands while a web page uses it: shared by the pages that stand at
// once, freed with the last of them, and made again, with the cookies it stored, for the next.
#include "support/UiTestSupport.h"
#include "views/auth/WebAuthView.h"
#include "views/software/QQBotWebView.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

bool loaded(QWebEnginePage* page) {
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    return waitUntil([&] { return !finished.isEmpty(); }, 20s) && finished.first().first().toBool();
}

std::unique_ptr<WebAuthView> loginPage(DevServiceProcess& service) {
    WebAuthView::Options options;
    options.accountDomains = {QStringLiteral("127.0.0.1")};
    return std::make_unique<WebAuthView>(
        QUrl(service.origin() + QStringLiteral("/authorize?state=S")), [] {}, [](const QUrl&) {}, options);
}

void deleteNow(std::unique_ptr<QWidget>& widget) {
    widget.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WebPageProfile, LivesWithItsPagesAndKeepsItsCookies) {
    DevServiceProcess& service = DevServiceProcess::instance();
    std::unique_ptr<QWidget> login = loginPage(service);
    auto* loginView = static_cast<WebAuthView*>(login.get());
    ASSERT_TRUE(loaded(loginView->page()));
    QPointer<QWebEngineProfile> profile = loginView->page()->profile();
    ASSERT_FALSE(profile.isNull());
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
    evaluate(loginView->page(), QStringLiteral("document.cookie = 'kept=yes; max-age=3600; path=/'"));

    // A second page while the first stands shares its profile; the profile outlives the first.
    std::unique_ptr<QWidget> bot =
        std::make_unique<QQBotWebView>(QUrl(service.origin() + QStringLiteral("/qqbot/openclaw/index.html")),
                                       [](const QString&, const QString&) {});
    auto* botView = static_cast<QQBotWebView*>(bot.get());
    EXPECT_EQ(botView->page()->profile(), profile.data());
    deleteNow(login);
    EXPECT_FALSE(profile.isNull());
    ASSERT_TRUE(loaded(botView->page()));

    // The last page takes the profile with it.
    deleteNow(bot);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return profile.isNull();
    }));

    // The profile that went writes its cookies out as it goes down.
    spin(3000ms);
    // The next page gets a profile again, with what the last one stored.
    login = loginPage(service);
    loginView = static_cast<WebAuthView*>(login.get());
    ASSERT_TRUE(loaded(loginView->page()));
    EXPECT_TRUE(
        evaluate(loginView->page(), QStringLiteral("document.cookie")).toString().contains("kept=yes"));
}

} // namespace
