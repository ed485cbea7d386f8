/*
 * Drives the update offer through real windows, with a dev service answering the update checks.
 * The harness points one updater at that service; the tests then build either the whole app or the
 * main view alone on top of it, count the check requests that arrive and look for visible sheets.
 * The app and the main view each keep an available update of their own, so asking both tells which
 * of them presented a sheet. Replies come in through the event loop: steps wait for a condition,
 * and showing that nothing opens takes a fixed spin after the request was seen.
 */
#include "app/ContentView.h"
#include "app/KavoroApp.h"

#include "platform/Bundle.h"
#include "services/UpdateCheckService.h"
#include "support/UiTestSupport.h"
#include "utilities/BuildSettings.h"
#include "views/UpdatePromptView.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The app on a temporary session, its self-updater pointed at the dev service, which offers a
// package as version 2.0.0.
struct OfferHarness : AuthTestEnvironment {
    TemporaryHome dir;
    Bundle bundle{dir.filePath("Kavoro.app")};
    std::unique_ptr<UpdateCheckService> updater;

    // The tests compare absolute request counts, such as one check after launch, so the service is
    // reset before the updater exists.
    OfferHarness() {
        service.reset();
        UpdateCheckService::Environment env;
        env.updateOrigin = service.origin();
        env.productKey = BuildSettings::current().productKey;
        env.signingSecret = BuildSettings::current().signingSecret;
        env.cacheDirectory = dir.filePath("cache");
        env.temporaryDirectory = dir.path();
        // Below the offer's build_number of 200, so the offer describes a newer build.
        env.bundleVersion = QStringLiteral("100");
        updater = std::make_unique<UpdateCheckService>(env);
        // The content need not be a package, because the tests close the sheet and never install
        // from it.
        dir.write("package.zip", "not a real package");
        offer(true);
    }
    // Changes only what the next check will find; it starts no check itself. An empty offer stands
    // for no update.
    void offer(bool available) {
        if (available)
            service.offerUpdate({{"package_path", dir.filePath("package.zip")},
                                 {"version", "2.0.0"},
                                 {"build_number", 200},
                                 {"release_notes", "新版本"}});
        else
            service.offerUpdate({});
    }
    // Counts requests as they reach the service, before a delayed reply goes out. Waiting for this
    // number therefore does not mean that the window has handled the answer.
    int checks() const { return service.requests("/api/v1/update/check").size(); }
};

// A closed sheet stays a child of the window until its deferred deletion runs, so the search
// through the whole widget tree counts visible ones only.
QList<UpdatePromptView*> openSheets(QWidget* window) {
    QList<UpdatePromptView*> open;
    for (UpdatePromptView* sheet : window->findChildren<UpdatePromptView*>())
        if (sheet->isVisible())
            open << sheet;
    return open;
}

// Runs pending deleteLater() calls at once. Qt holds them for the return to an event loop, so
// spinning events inside a test may leave them waiting.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Three contents follow each other: sign-in page, main view, sign-in page again. Each starts one
// check, which takes the count through 1, 2 and 3.
TEST(UpdateOffer, EachNewWindowContentChecksAndClosingForgetsTheOffer) {
    OfferHarness h;
    KavoroApp app(*h.auth, h.bundle, nullptr, h.updater.get());
    app.window()->show();

    // The sign-in page: the launch check presents the sheet over the window.
    ASSERT_TRUE(waitUntil([&] { return openSheets(app.window()).size() == 1; }));
    EXPECT_EQ(h.checks(), 1);
    UpdatePromptView* sheet = openSheets(app.window()).first();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QLabel*>("versionText")->text(), QStringLiteral("2.0.0"));
    ASSERT_TRUE(app.availableUpdate().has_value());
    EXPECT_EQ(app.availableUpdate()->version, QStringLiteral("2.0.0"));
    spin(100ms);
    sheet->grab().save(screenshotPath("update-offer-at-launch.png"));

    // A QPointer becomes null when its object is destroyed, so this tells a deleted sheet from one
    // that is merely hidden.
    QPointer<UpdatePromptView> closed(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(app.availableUpdate().has_value());
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return closed.isNull();
    }));

    // Signing in swaps the content: a new check, a new sheet.
    h.auth->handleCallback(h.handBack(QStringLiteral("user-1")));
    ASSERT_TRUE(waitUntil([&] { return openSheets(app.window()).size() == 1; }));
    EXPECT_EQ(h.checks(), 2);
    openSheets(app.window()).first()->findChild<QPushButton*>("laterButton")->click();
    EXPECT_FALSE(app.availableUpdate().has_value());

    // Nothing offered: nothing shown.
    h.offer(false);
    h.auth->logout();
    ASSERT_TRUE(waitUntil([&] { return h.checks() == 3; }));
    // The request has arrived, but its reply may not have; without this pause the empty list below
    // would prove nothing.
    spin(300ms);
    EXPECT_TRUE(openSheets(app.window()).isEmpty());
    EXPECT_FALSE(app.availableUpdate().has_value());
}

// Signing in before the app is built makes the main view the first content, so the launch offer
// belongs to the app and the view starts with none.
TEST(UpdateOffer, UpdateButtonChecksButNeverOpensASecondSheet) {
    OfferHarness h;
    h.auth->handleCallback(h.handBack(QStringLiteral("user-1")));
    KavoroApp app(*h.auth, h.bundle, nullptr, h.updater.get());
    app.window()->show();
    ASSERT_TRUE(waitUntil([&] { return openSheets(app.window()).size() == 1; }));
    auto* main = qobject_cast<ContentView*>(app.content());
    ASSERT_NE(main, nullptr);
    auto* button = main->findChild<QToolButton*>("updateButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("检查更新"));

    // The entry's sheet is open: a newer offer from the button opens no second one.
    const int before = h.checks();
    main->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return h.checks() == before + 1; }));
    spin(300ms);
    EXPECT_EQ(openSheets(app.window()).size(), 1);
    // The guard works across owners: the app's open sheet holds back the view's, and the view does
    // not keep an offer it could not show.
    EXPECT_FALSE(main->availableUpdate().has_value());

    // Closed: the button's check presents its own sheet.
    openSheets(app.window()).first()->reject();
    EXPECT_FALSE(app.availableUpdate().has_value());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openSheets(app.window()).size() == 1; }));
    EXPECT_TRUE(main->availableUpdate().has_value());
    EXPECT_FALSE(app.availableUpdate().has_value());
    // The parent confirms who presented this sheet: the main view, which also holds the offer
    // while the app holds none.
    EXPECT_EQ(openSheets(app.window()).first()->parentWidget(), main);
    openSheets(app.window()).first()->reject();
    EXPECT_FALSE(main->availableUpdate().has_value());
}

// The button's check shows that it runs, and says so when it finds nothing (a failed check too).
TEST(UpdateOffer, UpdateButtonSpinsWhileItChecksAndSaysWhenThereIsNothing) {
    OfferHarness h;
    h.offer(false);
    h.auth->handleCallback(h.handBack(QStringLiteral("user-1")));
    // With no KavoroApp around the view there is no launch check, so the click's request is the
    // one that meets the prepared slow reply.
    ContentView view(*h.auth, h.bundle, nullptr, h.updater.get());
    view.show();
    auto* button = view.findChild<QToolButton*>("updateButton");
    ASSERT_NE(button, nullptr);

    struct Case {
        const char* name;
        int status;
    };
    for (const Case& c : {Case{"nothing offered", 200}, Case{"check fails", 502}}) {
        SCOPED_TRACE(c.name);
        DevServiceProcess::Reply slow;
        slow.path = QStringLiteral("/api/v1/update/check");
        // Holds the answer back for half a second, so that the expectations right after the click
        // see the check still running.
        slow.delayMs = 500;
        slow.status = c.status;
        // The 502 case has an empty body, with no has_update to read, and still has to end in the
        // same alert as a plain "no".
        slow.body = c.status == 200 ? R"({"code":0,"message":"ok","data":{"has_update":false}})" : "";
        // Serves one request, so each round sets its own reply and the offer made after the loop
        // is not hidden by an old one.
        slow.times = 1;
        h.service.setReply(slow);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(view.isCheckingUpdate());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->text().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return view.noUpdateAlert() && view.noUpdateAlert()->isVisible(); }));
        EXPECT_FALSE(view.isCheckingUpdate());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_FALSE(button->text().isEmpty());
        QMessageBox* alert = view.noUpdateAlert();
        EXPECT_EQ(alert->text(), QStringLiteral("已是最新版本"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("当前没有可用的更新。"));
        EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->defaultButton(), alert->buttons().first());
        EXPECT_EQ(UpdatePromptView::openSheet(), nullptr);
        alert->buttons().first()->click();
        // The old alert must be gone before the next round, or that round's wait could be met by
        // it instead of a new one.
        ASSERT_TRUE(waitUntil([&] { return !view.noUpdateAlert(); }));
    }

    // An offer opens the sheet and no alert.
    h.offer(true);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return UpdatePromptView::openSheet() != nullptr; }));
    EXPECT_EQ(view.noUpdateAlert(), nullptr);
    UpdatePromptView::openSheet()->reject();
}

// The main view goes (signing out) while its check is still waiting for the service.
TEST(UpdateOffer, LateReplyAfterTheMainViewHasGoneIsDropped) {
    OfferHarness h;
    h.auth->handleCallback(h.handBack(QStringLiteral("user-1")));
    auto view = std::make_unique<ContentView>(*h.auth, h.bundle, nullptr, h.updater.get());
    view->show();
    DevServiceProcess::Reply slow;
    slow.path = QStringLiteral("/api/v1/update/check");
    slow.delayMs = 600;
    // A real offer, so a reply that was still handled would show itself by opening a sheet.
    slow.body = R"({"code":0,"data":{"has_update":true,"latest_version":"3.0","build_number":300}})";
    h.service.setReply(slow);
    view->checkForUpdates();
    // The view may go only once the service has the request; destroyed earlier, there might be no
    // late reply to drop.
    ASSERT_TRUE(waitUntil([&] { return h.checks() == 1; }));
    view.reset();
    // Longer than the 600 ms delay, which leaves about 400 ms for the reply to arrive and for a
    // wrong sheet to open. The updater belongs to the harness and outlives the view.
    spin(1000ms);
    EXPECT_EQ(UpdatePromptView::openSheet(), nullptr);
}

TEST(UpdateOffer, UpdateFailureAlertShowsTheErrorAsPlainText) {
    OfferHarness h;
    // Keeps the launch check from putting an update sheet beside the alert.
    h.offer(false);
    KavoroApp app(*h.auth, h.bundle, nullptr, h.updater.get());
    app.window()->show();
    h.updater->showUpdateError(QStringLiteral("<b>签名</b> 无效"));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        alert = app.window()->findChild<QMessageBox*>("updateFailedAlert");
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("更新失败"));
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    // Qt's own object name for the label. informativeText() would return the same string whether
    // or not the tags were rendered, so the text format has to be read from the label itself.
    auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("<b>签名</b> 无效"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("确定"));
    alert->buttons().first()->click();
}

} // namespace
