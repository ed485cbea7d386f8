#include "services/OpenClawService.h"
#include "views/components/SymbolLabel.h"
#include "views/software/QQBotConnectView.h"
#include "views/software/QQBotWebView.h"
#include "views/software/TerminalOutputView.h"
#include "views/software/WeChatConnectView.h"

#include "support/OpenClawStandIn.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineProfile>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// Compares the exact text and returns null if no button has it. The callers click the result
// directly, so the text passed must be the sheet's own wording.
QPushButton* alertButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// The QQ sheet on the dev service's bot page, with the stand-in CLI in a temporary home.
struct QQSheet {
    // The order of the members matters: each one is built from those before it, and the sheet,
    // which holds plain pointers to the shell and the profile, is destroyed first. Qt also
    // requires a web profile to outlive its pages.
    TemporaryHome home;
    OpenClawStandIn openclaw{home};
    std::unique_ptr<ShellService> shell = openclaw.makeShell();
    // A profile built without a storage name is off the record, so no cookies or cache pass from
    // one test to the next.
    QWebEngineProfile profile;
    std::unique_ptr<QQBotConnectView> sheet;

    QQSheet() {
        QQBotConnectView::Options options;
        options.url =
            QUrl(DevServiceProcess::instance().origin() + QStringLiteral("/qqbot/openclaw/index.html"));
        options.shell = shell.get();
        options.profile = &profile;
        sheet = std::make_unique<QQBotConnectView>(QString(), options);
    }
};

TEST(QQBotConnectView, ConfirmThenConnect) {
    QQSheet qq;
    std::unique_ptr<QQBotConnectView>& sheet = qq.sheet;
    EXPECT_EQ(sheet->size(), QSize(800, 600));
    sheet->show();
    // Counts page loads for the whole test: the first is the opening page, the second comes from
    // the reload further down.
    QSignalSpy loaded(sheet->webView()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() >= 1; }, 20s));
    spin(300ms);
    sheet->grab().save(screenshotPath(QStringLiteral("qqbot-page.png")));

    // The click makes the page show the credentials. The sheet has to notice that by itself; the
    // test never calls the model here.
    evaluate(sheet->webView()->page(), QStringLiteral("document.getElementById('reveal-text').click();"));
    ASSERT_TRUE(waitUntil([&] { return sheet->connectAlert() && sheet->connectAlert()->isVisible(); }));
    QMessageBox* alert = sheet->connectAlert();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("检测到机器人凭证"));
    // The alert shows the full app ID but only the first eight characters of the secret.
    EXPECT_EQ(alert->text(),
              QStringLiteral("APPID: 1029384756\nAPPSECRET: Kv7mQ2xZ...\n\n是否将此机器人接入 OpenClaw？"));
    spin(200ms);
    sheet->grab().save(screenshotPath(QStringLiteral("qqbot-page-revealed.png")));
    alert->grab().save(screenshotPath(QStringLiteral("qqbot-alert.png")));

    // "取消": the same document reports nothing further.
    alertButton(alert, QStringLiteral("取消"))->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->connectAlert(); }));
    // The absence of an alert can't be waited for, so the sheet gets 2.5 seconds in which a
    // repeated report would show up.
    spin(2500ms);
    EXPECT_FALSE(sheet->connectAlert());
    EXPECT_FALSE(sheet->model()->showLog());

    // A new document reports again; "接入" starts the flow.
    evaluate(sheet->webView()->page(), QStringLiteral("location.reload();"));
    // The count must reach 2 before the next click, or the script could still run in the old
    // document, which reports nothing more.
    ASSERT_TRUE(waitUntil([&] { return loaded.count() >= 2; }, 20s));
    evaluate(sheet->webView()->page(), QStringLiteral("document.getElementById('reveal-text').click();"));
    ASSERT_TRUE(waitUntil([&] { return sheet->connectAlert() && sheet->connectAlert()->isVisible(); }));
    alertButton(sheet->connectAlert(), QStringLiteral("接入"))->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->showLog(); }));
    // The web view is gone once the log is shown, so nothing below may use its page.
    EXPECT_FALSE(sheet->webView());
    auto* status = sheet->findChild<QLabel*>(QStringLiteral("statusText"));
    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("doneButton"));
    EXPECT_EQ(status->text(), QStringLiteral("正在接入..."));
    EXPECT_FALSE(done->isVisible());
    spin(500ms);
    sheet->grab().save(screenshotPath(QStringLiteral("qqbot-connecting.png")));
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->connectSuccess(); }, 20s));
    EXPECT_EQ(status->text(), QStringLiteral("接入成功"));
    EXPECT_TRUE(done->isVisible());
    const QString log = sheet->findChild<QPlainTextEdit*>(QStringLiteral("connectLog"))->toPlainText();
    EXPECT_TRUE(log.endsWith(QStringLiteral("✅ QQ 机器人接入完成！")));
    // Even the part of the secret that the alert displays must stay out of the log.
    EXPECT_FALSE(log.contains(QStringLiteral("Kv7mQ2xZ")));
    EXPECT_EQ(qq.openclaw.qqBotChannel().value(QStringLiteral("appId")).toString(),
              QStringLiteral("1029384756"));
    sheet->grab().save(screenshotPath(QStringLiteral("qqbot-connected.png")));
    done->click();
    EXPECT_FALSE(sheet->isVisible());
}

// Without the program every step that makes the connection fails: the sheet says so and
// offers "完成", and the files still say the bot is not connected.
TEST(QQBotConnectView, FailedStepsEndInTheFailureState) {
    TemporaryHome home;
    OpenClawStandIn openclaw(home, false);
    auto shell = openclaw.makeShell();
    QWebEngineProfile profile;
    QQBotConnectView::Options options;
    options.url = QUrl(QStringLiteral("about:blank"));
    options.shell = shell.get();
    options.profile = &profile;
    QQBotConnectView sheet(QString(), options);
    sheet.show();
    // about:blank can't reveal anything, so the credentials go straight to the model and the flow
    // is started without the alert's button.
    sheet.model()->credentialsDetected(QStringLiteral("1029384756"), QStringLiteral("Kv8xW6kJ7dDx8HnV"));
    auto* status = sheet.findChild<QLabel*>(QStringLiteral("statusText"));
    auto* done = sheet.findChild<QPushButton*>(QStringLiteral("doneButton"));
    auto* symbol = sheet.findChild<SymbolLabel*>(QStringLiteral("statusSymbol"));
    ASSERT_TRUE(status && done && symbol);
    await(sheet.model()->connectQQBot());
    EXPECT_EQ(status->text(), QStringLiteral("接入失败"));
    EXPECT_EQ(symbol->symbolName(), QStringLiteral("xmark.circle.fill"));
    EXPECT_TRUE(done->isVisible());
    const QString log = sheet.findChild<QPlainTextEdit*>(QStringLiteral("connectLog"))->toPlainText();
    // The leading line break checks that the message starts a line of its own instead of running
    // on from a step's output.
    EXPECT_TRUE(log.contains(QStringLiteral("\n❌ QQ 机器人接入失败"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("接入完成")));
    // A separate service object reads the same home, independent of the sheet's own state.
    EXPECT_FALSE(OpenClawService([&] { return home.path(); }).isQQBotConnected());
    sheet.grab().save(screenshotPath(QStringLiteral("qqbot-failed.png")));
    done->click();
    EXPECT_FALSE(sheet.isVisible());
}

// As with the QQ sheet, the members are ordered so that the sheet goes before the shell it points
// to. The helpers below look widgets up through `sheet` on each call and must not be used after it
// is reset.
struct WeChatSheet {
    TemporaryHome home;
    OpenClawStandIn openclaw{home};
    std::unique_ptr<ShellService> shell = openclaw.makeShell();
    std::unique_ptr<WeChatConnectView> sheet;

    explicit WeChatSheet(OpenClawStandIn::LoginMode mode) {
        // Set before the sheet exists, so the login already finds its mode when show() starts it.
        openclaw.setLoginMode(mode);
        WeChatConnectView::Options options;
        options.shell = shell.get();
        options.accountOrigin = DevServiceProcess::instance().origin();
        sheet = std::make_unique<WeChatConnectView>(QString(), options);
    }
    QString status() const { return sheet->findChild<QLabel*>(QStringLiteral("statusText"))->text(); }
    QPushButton* button(const char* name) const {
        return sheet->findChild<QPushButton*>(QLatin1String(name));
    }
    QString panel() const {
        return sheet->findChild<QPlainTextEdit*>(QStringLiteral("outputPanel"))->toPlainText();
    }
};

TEST(WeChatConnectView, StartsWhenShownAndRunsOnWhenClosed) {
    WeChatSheet s(OpenClawStandIn::LoginMode::waitForRelease);
    EXPECT_EQ(s.sheet->size(), QSize(700, 560));
    // Before show() the panel and the status hold only their placeholders, which proves that
    // constructing the sheet starts nothing.
    EXPECT_EQ(s.panel(), QStringLiteral("正在加载..."));
    EXPECT_EQ(s.status(), QStringLiteral("正在启动..."));
    s.sheet->show();
    ASSERT_TRUE(waitUntil([&] { return s.sheet->model()->isRunning(); }, 20s));
    EXPECT_EQ(s.status(), QStringLiteral("请用微信扫描下方二维码..."));
    EXPECT_FALSE(s.button("doneButton")->isVisible());
    EXPECT_FALSE(s.button("retryButton")->isVisible());
    // The top edge of a QR code's corner square in block characters, seven modules wide. Finding
    // it shows that the code reached the panel with its characters intact.
    ASSERT_TRUE(waitUntil([&] { return s.panel().contains(QStringLiteral("█▀▀▀▀▀█")); }));
    spin(300ms);
    s.sheet->grab().save(screenshotPath(QStringLiteral("wechat-waiting.png")));

    // Closing the sheet leaves the flow running: the scan still restarts the gateway.
    s.button("closeButton")->click();
    s.sheet.reset();
    s.openclaw.release();
    EXPECT_TRUE(waitUntil([&] { return s.openclaw.gatewayStarts() == 1; }, 20s));
}

TEST(WeChatConnectView, FailureOffersRetryAndSuccessOffersDone) {
    WeChatSheet s(OpenClawStandIn::LoginMode::failure);
    s.sheet->show();
    ASSERT_TRUE(waitUntil([&] { return s.sheet->model()->isFailed(); }, 20s));
    EXPECT_EQ(s.status(), QStringLiteral("接入失败"));
    EXPECT_TRUE(s.button("retryButton")->isVisible());
    EXPECT_FALSE(s.button("doneButton")->isVisible());
    EXPECT_TRUE(s.panel().contains(QStringLiteral("⚠️ 退出码: 130")));
    s.sheet->grab().save(screenshotPath(QStringLiteral("wechat-failed.png")));

    // The mode is changed before the click, so that the retried login succeeds.
    s.openclaw.setLoginMode(OpenClawStandIn::LoginMode::phrase);
    s.button("retryButton")->click();
    // Waits for the old failure to clear first; only then does the next wait speak about the
    // second run.
    ASSERT_TRUE(waitUntil([&] { return !s.sheet->model()->isFailed(); }));
    ASSERT_TRUE(waitUntil([&] { return s.sheet->model()->isSuccess(); }, 20s));
    EXPECT_EQ(s.status(), QStringLiteral("接入成功"));
    EXPECT_TRUE(s.button("doneButton")->isVisible());
    EXPECT_FALSE(s.button("retryButton")->isVisible());
    EXPECT_FALSE(s.panel().contains(QStringLiteral("⚠️ 退出码: 130")))
        << "the retry emptied the panel";
    // Success is reported before the gateway check has finished. The panel must first show the
    // check's heading, and the pause then leaves time for its output before the screenshot.
    ASSERT_TRUE(waitUntil([&] { return s.panel().contains(QStringLiteral("▶ 检查网关状态")); }, 20s));
    spin(4s);
    s.sheet->grab().save(screenshotPath(QStringLiteral("wechat-connected.png")));
    s.button("doneButton")->click();
    EXPECT_FALSE(s.sheet->isVisible());
}

// Command output keeps its columns (progress meters, tables) in every pane that shows it: the
// connection sheets' logs use the terminal pane's face.
TEST(CommandOutputPanes, ShowTheTerminalsMonospacedFace) {
    TerminalOutputView terminal(QString(), QStringLiteral("demo"));
    // QFontInfo describes the font really in use after matching, while QFont holds only what was
    // asked for. A missing family would go unnoticed with QFont alone.
    const QFontInfo terminalFace(terminal.outputArea()->font());
    EXPECT_TRUE(terminalFace.fixedPitch()) << terminalFace.family().toStdString();

    QQSheet qq;
    WeChatSheet weChat(OpenClawStandIn::LoginMode::failure);

    const struct {
        const char* pane;
        QWidget* widget;
    } panes[] = {
        {"terminal", terminal.outputArea()},
        {"QQ log", qq.sheet->findChild<QPlainTextEdit*>(QStringLiteral("connectLog"))},
        {"WeChat output", weChat.sheet->findChild<QPlainTextEdit*>(QStringLiteral("outputPanel"))},
    };
    for (const auto& pane : panes) {
        SCOPED_TRACE(pane.pane);
        // Stops the test at a pane that was not found, before its font is read through a null
        // pointer.
        ASSERT_TRUE(pane.widget);
        const QFont font = pane.widget->font();
        EXPECT_EQ(QFontInfo(font).family(), terminalFace.family());
        const QFontMetrics metrics(font);
        // curl's meter: the columns line up only when every character takes the same width.
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("  % Total")),
                  metrics.horizontalAdvance(QStringLiteral("100 1024k")));
        // Four narrow letters against four wide ones: in a proportional face these widths differ
        // clearly.
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")),
                  metrics.horizontalAdvance(QStringLiteral("WWWW")));
    }
}

} // namespace
