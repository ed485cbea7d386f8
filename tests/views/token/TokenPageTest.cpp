/*
 * Drives the whole token page with mouse and key events against a scripted dev service, and checks
 * both the widgets and the view model behind them. Each test builds a TokenPage and calls open()
 * before it touches tabs, cards, alert or payment sheet. A purchase runs from a chosen card
 * through the confirm button and the alert to an order, a QR sheet and polling, until the order is
 * paid or the sheet is closed. Replies meant for the first load have to be set before open(),
 * those for later requests after it.
 */
#include "support/UiTestSupport.h"
#include "ui/Theme.h"
#include "viewmodels/TokenHarness.h"
#include "views/components/EmptyPlaceholder.h"
#include "views/token/PackageCard.h"
#include "views/token/TokenBalanceCard.h"
#include "views/token/TokenOverviewView.h"
#include "views/token/TokenProxyView.h"
#include "views/token/TokenPurchaseView.h"
#include "views/token/TokenViewTestSupport.h"
#include "views/token/TransactionHistoryView.h"
#include "views/token/TransactionTableModel.h"
#include "views/token/WeChatPayQRView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using namespace std::chrono_literals;
using test::accessibleName;
using test::decodeQR;
using test::expectNamedControls;

// The token page on the dev service, with a fast payment check.
struct TokenPage {
    // Declared before the view so that it outlives it: members are destroyed in reverse order, and
    // the view is built from this harness's view model and keychain.
    test::TokenHarness harness;
    std::unique_ptr<TokenOverviewView> view;

    // Runs before a test can script any reply, so this reset cannot touch what the test sets up
    // itself.
    TokenPage() { harness.dev.reset(); }
    ~TokenPage() {
        // Only a weak reference is kept, since a shared one would itself hold the controller
        // alive. The view is null here if open() was not called or the test has already destroyed
        // the page.
        std::weak_ptr<TokenViewModel> controller = view ? view->viewModel() : nullptr;
        view.reset();
        // Other owners may still hold the controller once the view has gone, so teardown waits for
        // the last of them before the harness is destroyed. The result is ignored: after 10
        // seconds it simply goes on.
        test::waitUntil([&] { return controller.expired(); }, 10s);
    }

    // Pass false to look at the page before its data has arrived. The ASSERT inside returns from
    // open() alone, so after a failed wait the body of the test still runs on.
    void open(bool waitForLoad = true) {
        view = std::make_unique<TokenOverviewView>(harness.makeViewModel(), harness.keychain,
                                                   QStringLiteral("http://127.0.0.1:9/v1"));
        view->resize(900, 1000);
        view->show();
        if (waitForLoad) {
            ASSERT_TRUE(test::waitUntil([&] { return vm().packages().size() == 5 && !vm().isLoading(); }));
        }
    }
    // Usable only between open() and the end of the view, because the view is dereferenced without
    // a check.
    TokenViewModel& vm() { return *view->viewModel(); }
    // Null while another tab is showing, as the cast is made on the current content. Ask again
    // after a tab switch instead of keeping the old pointer.
    TokenPurchaseView* purchaseTab() { return qobject_cast<TokenPurchaseView*>(view->tabContent()); }
    PackageCard* card(const QString& id) {
        // Searches the cards of this moment, so a call after a reload sees the new set. The
        // purchase tab must be showing; an unknown id gives null.
        for (PackageCard* c : purchaseTab()->cards())
            if (c->package().id == id)
                return c;
        return nullptr;
    }
    void selectTab(int index) { QTest::mouseClick(view->tabButtons().at(index), Qt::LeftButton); }
    void save(const QString& name) { view->grab().save(test::screenshotPath(name)); }
};

TEST(TokenPage, BalanceCardReadsZeroUntilLoadedThenAbbreviates) {
    TokenPage page;
    // The delay of 400 ms holds the reply back long enough for the zeros to be seen. It must be
    // set before open(), which starts the load.
    page.harness.dev.setReply(
        {.path = "/api/v1/token/balance",
         .body =
             R"({"code":0,"message":"ok","data":{"totalBalance":12345678,"usedToday":1234,"usedThisMonth":999}})",
         .delayMs = 400});
    page.open(false);
    TokenBalanceCard* card = page.view->balanceCard();
    EXPECT_EQ(card->balanceText(), "0");
    EXPECT_EQ(card->usedTodayText(), "0");
    EXPECT_EQ(card->usedThisMonthText(), "0");
    ASSERT_TRUE(test::waitUntil([&] { return card->balanceText() != "0"; }));
    // One decimal and a letter from a thousand upwards: 12345678 becomes 12.3M and 1234 becomes
    // 1.2K, while 999 stays as it is.
    EXPECT_EQ(card->balanceText(), "12.3M");
    EXPECT_EQ(card->usedTodayText(), "1.2K");
    EXPECT_EQ(card->usedThisMonthText(), "999");
    EXPECT_EQ(accessibleName(card->findChild<QLabel*>("balanceFigure")), "Token 余额 12.3M");
    EXPECT_EQ(page.view->windowTitle(), "Token 管理");
}

TEST(TokenPage, TabsSwitchAndStartAfresh) {
    TokenPage page;
    page.open();
    QStringList titles;
    for (QPushButton* b : page.view->tabButtons())
        titles << b->text();
    EXPECT_EQ(titles, QStringList({"购买套餐", "消费记录", "API 接入"}));
    EXPECT_TRUE(page.view->tabButtons()[0]->isChecked());
    page.save("token-purchase-tab.png");

    // A selection is made here only so that its loss can be seen after the round trip through the
    // other tabs.
    QTest::mouseClick(page.card("pro"), Qt::LeftButton);
    ASSERT_TRUE(page.purchaseTab()->selectedPackage());

    page.selectTab(1);
    EXPECT_EQ(page.vm().selectedTab(), TokenViewModel::TokenTab::history);
    ASSERT_TRUE(qobject_cast<TransactionHistoryView*>(page.view->tabContent()));
    EXPECT_TRUE(page.view->tabButtons()[1]->isChecked());
    EXPECT_FALSE(page.view->tabButtons()[0]->isChecked());
    page.save("token-history-tab.png");

    page.selectTab(2);
    ASSERT_TRUE(qobject_cast<TokenProxyView*>(page.view->tabContent()));
    page.save("token-api-tab.png");

    page.selectTab(0);
    // The tab is fetched anew, because the one that held the selection was replaced by the history
    // and API tabs.
    ASSERT_TRUE(page.purchaseTab());
    EXPECT_FALSE(page.purchaseTab()->selectedPackage()) << "the purchase tab starts with no selection";
    EXPECT_EQ(page.view->balanceCard()->balanceText(), "1.2M");
}

TEST(TokenPage, PurchaseWithConfirmationSheetAndPayment) {
    TokenPage page;
    page.open();
    TokenPurchaseView* tab = page.purchaseTab();
    QWidget* confirmRow = tab->findChild<QWidget*>("confirmRow");
    ASSERT_TRUE(confirmRow);
    EXPECT_TRUE(confirmRow->isHidden()) << "no confirm row before a card is chosen";

    for (PackageCard* c : tab->cards()) {
        SCOPED_TRACE(c->package().id.toStdString());
        EXPECT_FALSE(accessibleName(c).isEmpty());
        // isHidden() tells whether the widget itself was hidden, whatever its parents do, so badge
        // and discount line can be compared directly with the package's own data.
        EXPECT_EQ(c->findChild<QLabel*>("popularBadge")->isHidden(), !c->package().isPopular);
        EXPECT_EQ(c->findChild<QLabel*>("discountLine")->isHidden(), !c->package().discount.has_value());
    }
    // The unit price is worked out from the package: 39.90 for 500 thousand tokens is 0.0798,
    // shown as 0.08. The name ends with the description, so a reader hears the whole card.
    EXPECT_EQ(accessibleName(page.card("standard")),
              "标准版，500,000 Token，¥39.90，¥0.08/千Token，热门，节省 20%，最受欢迎，性价比最高");

    QTest::mouseClick(page.card("pro"), Qt::LeftButton);
    EXPECT_TRUE(page.card("pro")->isChecked());
    // The cards behave like radio buttons: choosing a second one releases the first, and a click
    // on the chosen one does not clear it.
    QTest::mouseClick(page.card("standard"), Qt::LeftButton);
    EXPECT_FALSE(page.card("pro")->isChecked());
    EXPECT_TRUE(page.card("standard")->isChecked());
    QTest::mouseClick(page.card("standard"), Qt::LeftButton);
    EXPECT_TRUE(page.card("standard")->isChecked()) << "clicking the selection again keeps it";
    auto* confirm = tab->findChild<QPushButton*>("confirmButton");
    EXPECT_FALSE(confirmRow->isHidden());
    EXPECT_EQ(confirm->text(), "确认购买 标准版 - ¥39.90");
    page.save("token-purchase-selected.png");

    // The alert: Escape cancels and keeps the selection.
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The click has returned while the alert is still open, so the alert must not run an event
    // loop of its own. With exec() the test would hang in the click above.
    QMessageBox* alert = tab->confirmAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "确认购买");
    EXPECT_EQ(alert->informativeText(), "购买 标准版（500,000 Token），价格 ¥39.90\n将生成微信支付二维码");
    EXPECT_EQ(alert->defaultButton()->text(), "取消");
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->confirmAlert(); }));
    EXPECT_FALSE(tab->paymentSheet());
    EXPECT_TRUE(page.purchaseTab()->selectedPackage());

    // Confirmed: the sheet opens with the order.
    page.harness.dev.setNextOrderNo("KV-UI-1");
    // The order number is set before this click so that the service hands it out with the next
    // order. payOrder() further down relies on the same arrangement to name the order it pays.
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(tab->confirmAlert());
    QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
    // The order is a round trip to the service, so the sheet does not exist yet when the pay
    // button's click returns.
    ASSERT_TRUE(test::waitUntil([&] { return tab->paymentSheet() != nullptr; }));
    WeChatPayQRView* sheet = tab->paymentSheet();
    EXPECT_EQ(sheet->size(), QSize(400, 560));
    EXPECT_EQ(sheet->amountText(), "¥ 39.90");
    EXPECT_EQ(sheet->findChild<QLabel*>("paymentPackageName")->text(), "标准版");
    EXPECT_TRUE(sheet->isWaitingRowShown());
    // Reading the picture back proves that a phone would get the very link the controller holds,
    // not merely that some image is shown.
    EXPECT_EQ(decodeQR(sheet->qrImage()), page.vm().paymentQRUrl());
    sheet->grab().save(test::screenshotPath("token-wechat-pay-sheet.png"));

    // Closed by its button while pending: the check stops, no banner, the selection stays.
    QTest::mouseClick(sheet->findChild<QToolButton*>("closeButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->paymentSheet(); }));
    EXPECT_FALSE(page.vm().isPolling());
    EXPECT_FALSE(page.vm().showPaymentSheet());
    // Leaves time for a payment check that was already under way to come back. If its answer were
    // still handled, a banner would appear during this wait.
    test::spin(300ms);
    EXPECT_TRUE(tab->findChild<QWidget*>("successBanner")->isHidden());
    EXPECT_TRUE(tab->findChild<QWidget*>("errorBanner")->isHidden());
    EXPECT_TRUE(page.card("standard")->isChecked());

    // Bought again and paid: the sheet closes by itself, the banner and the new balance show.
    page.harness.dev.setNextOrderNo("KV-UI-2");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return tab->paymentSheet() != nullptr; }));
    ASSERT_TRUE(page.harness.dev.payOrder("KV-UI-2"));
    // Sheet, banner, balance and ledger are awaited one by one, because each may change at a
    // different moment after the payment.
    ASSERT_TRUE(test::waitUntil([&] { return !tab->paymentSheet(); }));
    auto* success = tab->findChild<QWidget*>("successBanner");
    ASSERT_TRUE(test::waitUntil([&] { return !success->isHidden(); }));
    EXPECT_EQ(success->findChild<QLabel*>("bannerText")->text(), "支付成功！标准版 已到账");
    // Both figures are rounded to one decimal, which is why 1.2M on the untouched page and 500,000
    // bought tokens can read 1.8M and not 1.7M.
    ASSERT_TRUE(test::waitUntil([&] { return page.view->balanceCard()->balanceText() == "1.8M"; }));
    ASSERT_TRUE(test::waitUntil([&] { return page.vm().transactions().size() == 4; }));
    page.save("token-purchase-paid.png");
    // Paid: nothing stays armed for a second purchase.
    EXPECT_FALSE(tab->selectedPackage());
    EXPECT_TRUE(confirmRow->isHidden());
    // Every card is checked, since a highlight left on a card other than the bought one would be
    // just as misleading as one left on it.
    for (PackageCard* c : tab->cards())
        EXPECT_FALSE(c->isChecked()) << c->package().id.toStdString();

    page.selectTab(1);
    auto* history = qobject_cast<TransactionHistoryView*>(page.view->tabContent());
    ASSERT_TRUE(history);
    // The history tab is built only now, after the ledger was reloaded, so it starts with all four
    // rows. The new purchase is in row 0, the place of the newest entry.
    ASSERT_EQ(history->model()->rowCount(), 4);
    EXPECT_EQ(history->model()->row(0).type, "购买");
    EXPECT_EQ(history->model()->row(0).amount, "+500000");
}

TEST(TokenPage, FailedOrderShowsTheRedBannerAndNoSheet) {
    TokenPage page;
    page.open();
    // Set after open(), so only the order fails and the page itself is fully loaded.
    page.harness.dev.setReply({.path = "/api/v1/token/recharge", .status = 500, .body = "oops"});
    TokenPurchaseView* tab = page.purchaseTab();
    QTest::mouseClick(page.card("basic"), Qt::LeftButton);
    QTest::mouseClick(tab->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
    auto* error = tab->findChild<QWidget*>("errorBanner");
    ASSERT_TRUE(test::waitUntil([&] { return !error->isHidden(); }));
    // The banner joins three parts: the page's own prefix, the HTTP status and the raw body of the
    // reply.
    EXPECT_EQ(error->findChild<QLabel*>("bannerText")->text(), "创建订单失败: HTTP 500: oops");
    EXPECT_FALSE(tab->paymentSheet());
    // The button has to be usable again after a failure, or the user could not retry without
    // leaving the tab.
    EXPECT_TRUE(tab->findChild<QPushButton*>("confirmButton")->isEnabled());
    page.save("token-purchase-failed.png");
}

TEST(TokenPage, EveryReachableControlIsNamedOnEveryTab) {
    TokenPage page;
    page.open();
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        // The content of a tab is created when it is selected, so the names have to be checked
        // once per tab and not once for the page.
        page.selectTab(tab);
        expectNamedControls(page.view.get());
    }
}

TEST(TokenPage, KeyboardAloneBuysAPackage) {
    TokenPage page;
    page.open();
    TokenPurchaseView* tab = page.purchaseTab();
    PackageCard* pro = page.card("pro");
    // keyClick() sends the key straight to the given widget. The focus is set as well so that the
    // page is in the state a keyboard user would have reached.
    pro->setFocus();
    QTest::keyClick(pro, Qt::Key_Space);
    ASSERT_TRUE(tab->selectedPackage());
    EXPECT_EQ(tab->selectedPackage()->id, "pro");
    auto* confirm = tab->findChild<QPushButton*>("confirmButton");
    EXPECT_EQ(confirm->text(), "确认购买 专业版 - ¥129.90");
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Space);
    ASSERT_TRUE(tab->confirmAlert());
    // Return takes the default answer, which is the safe one.
    QTest::keyClick(tab->confirmAlert(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->confirmAlert(); }));
    // Gives an order sent by mistake the time to reach the service, otherwise the empty request
    // list below would prove little.
    test::spin(200ms);
    EXPECT_FALSE(tab->paymentSheet());
    EXPECT_TRUE(page.harness.dev.requests("/api/v1/token/recharge").isEmpty());

    QTest::keyClick(confirm, Qt::Key_Space);
    QPushButton* pay = tab->confirmAlert()->findChild<QPushButton*>("payButton");
    // The pay button is not the default answer, so a keyboard user has to move to it before
    // pressing Space.
    pay->setFocus();
    QTest::keyClick(pay, Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return tab->paymentSheet() != nullptr; }));
    expectNamedControls(tab->paymentSheet());
    // Escape closes the sheet like its button.
    QTest::keyClick(tab->paymentSheet(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->paymentSheet(); }));
    EXPECT_FALSE(page.vm().isPolling());
}

// The next or previous control that Tab or Shift+Tab reaches from the given one.
QWidget* tabNeighbour(QWidget* from, bool forward) {
    // The focus chain is a ring, so the walk stops when it is back at the start and null is
    // returned. Testing the TabFocus bit lets StrongFocus through as well but not ClickFocus
    // alone. Hidden and disabled widgets are passed over, as the Tab key does.
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            return w;
    return nullptr;
}

TEST(TokenPage, TabReachesTheConfirmButtonAfterTheCards) {
    TokenPage page;
    page.open();
    TokenPurchaseView* tab = page.purchaseTab();
    const QList<PackageCard*> cards = tab->cards();
    ASSERT_EQ(cards.size(), 5);
    // Choosing a card shows the confirm row. Without it the button would be hidden and
    // tabNeighbour() would step over it.
    QTest::keyClick(cards.first(), Qt::Key_Space);
    auto* confirm = tab->findChild<QPushButton*>("confirmButton");
    ASSERT_TRUE(confirm->isVisible());
    // Five cards give four pairs; the bound i + 1 keeps the last card out, whose neighbour is the
    // button checked next.
    for (int i = 0; i + 1 < cards.size(); ++i)
        EXPECT_EQ(tabNeighbour(cards[i], true), cards[i + 1]) << i;
    EXPECT_EQ(tabNeighbour(cards.last(), true), confirm) << "the button stands under the cards";
    EXPECT_EQ(tabNeighbour(confirm, false), cards.last());
    // Guards against a button placed in front of the cards, which a check in the forward direction
    // alone could miss.
    EXPECT_NE(tabNeighbour(cards.first(), false), confirm);

    // A reload that brings more cards keeps the button after the last one.
    test::await(page.vm().loadData());
    // The list is read again, because the one taken before the reload need not end with the same
    // card.
    EXPECT_EQ(tabNeighbour(tab->cards().last(), true), confirm);
}

TEST(TokenPage, TheFocusComesBackToTheConfirmButtonAfterThePurchase) {
    // Each round has its own page, so a scripted failure or an open order from one cannot reach
    // into the next.
    for (const bool orderFails : {false, true}) {
        SCOPED_TRACE(orderFails);
        TokenPage page;
        page.open();
        if (orderFails)
            page.harness.dev.setReply({.path = "/api/v1/token/recharge", .status = 500, .body = "oops"});
        TokenPurchaseView* tab = page.purchaseTab();
        QTest::keyClick(page.card("basic"), Qt::Key_Space);
        auto* confirm = tab->findChild<QPushButton*>("confirmButton");
        confirm->setFocus(Qt::TabFocusReason);
        // The window's focusWidget() is read rather than hasFocus(), as it remembers the focused
        // child even while the window is not active.
        ASSERT_EQ(tab->window()->focusWidget(), confirm);
        QTest::keyClick(confirm, Qt::Key_Space);
        ASSERT_TRUE(tab->confirmAlert());
        QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
        if (orderFails) {
            auto* error = tab->findChild<QWidget*>("errorBanner");
            ASSERT_TRUE(test::waitUntil([&] { return !error->isHidden(); }));
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return tab->paymentSheet() != nullptr; }));
            tab->paymentSheet()->reject();
            ASSERT_TRUE(test::waitUntil([&] { return !tab->paymentSheet(); }));
        }
        EXPECT_TRUE(confirm->isEnabled());
        // Qt hands the focus on when a focused widget is disabled or hidden, so it has to be given
        // back once the alert or sheet is done.
        EXPECT_EQ(tab->window()->focusWidget(), confirm) << "not a control further down the window";
    }
}

TEST(TokenPage, APaidOrderClearsTheSelectionAndLeavesTheFocusOnThePackage) {
    TokenPage page;
    page.open();
    TokenPurchaseView* tab = page.purchaseTab();
    QTest::keyClick(page.card("basic"), Qt::Key_Space);
    auto* confirm = tab->findChild<QPushButton*>("confirmButton");
    confirm->setFocus(Qt::TabFocusReason);
    page.harness.dev.setNextOrderNo("KV-UI-PAID");
    QTest::keyClick(confirm, Qt::Key_Space);
    ASSERT_TRUE(tab->confirmAlert());
    QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return tab->paymentSheet() != nullptr; }));
    ASSERT_TRUE(page.harness.dev.payOrder("KV-UI-PAID"));
    ASSERT_TRUE(test::waitUntil([&] { return !tab->paymentSheet(); }));
    // There is no further wait here: the selection must already be cleared by the time the sheet
    // is gone.
    EXPECT_FALSE(tab->selectedPackage());
    EXPECT_TRUE(tab->findChild<QWidget*>("confirmRow")->isHidden());
    EXPECT_FALSE(page.card("basic")->isChecked());
    // The confirm button had the focus and is now hidden with its row. The card just bought takes
    // the focus, so a keyboard user stays among the packages.
    EXPECT_EQ(tab->window()->focusWidget(), page.card("basic")) << "not a hidden button";

    // A new choice arms the button again.
    QTest::keyClick(page.card("pro"), Qt::Key_Space);
    EXPECT_TRUE(page.card("pro")->isChecked());
    EXPECT_FALSE(tab->findChild<QWidget*>("confirmRow")->isHidden());
    EXPECT_EQ(confirm->text(), "确认购买 专业版 - ¥129.90");
    EXPECT_TRUE(confirm->isEnabled());
}

TEST(TokenPage, ReloadKeepsCardsAndFocus) {
    TokenPage page;
    page.open();
    PackageCard* standard = page.card("standard");
    standard->setFocus();
    QTest::mouseClick(standard, Qt::LeftButton);
    const QList<PackageCard*> before = page.purchaseTab()->cards();
    test::await(page.vm().loadData());
    // The lists hold pointers, so being equal means the same widgets in the same order. Rebuilt
    // cards would lose focus and highlight even with equal contents.
    EXPECT_EQ(page.purchaseTab()->cards(), before) << "the cards are updated, not rebuilt";
    // hasFocus() is true only in the active window, which a test run cannot count on, so an
    // inactive window is accepted.
    EXPECT_TRUE(standard->hasFocus() || !page.view->isActiveWindow());
    EXPECT_TRUE(standard->isChecked());

    // A reload without the selected package leaves no card highlighted but keeps the copy.
    page.harness.dev.setReply({.path = "/api/v1/token/packages", .status = 500, .body = "x"});
    test::await(page.vm().loadData());
    // Four cards instead of five show that a failed request falls back to the built-in table and
    // does not leave the tab empty.
    EXPECT_EQ(page.purchaseTab()->cards().size(), 4);
    EXPECT_TRUE(page.card("standard")->isChecked()) << "the built-in table holds standard too";
    page.harness.dev.setReply(
        {.path = "/api/v1/token/packages",
         .body =
             R"({"code":0,"message":"ok","data":[{"id":"x","name":"X","tokenCount":0,"price":1,"currency":"CNY","discount":1e300,"isPopular":false,"packageDescription":""}]})"});
    // This list holds only "x", with values that cannot be shown: a price per thousand of zero
    // tokens is undefined and reads "--", and a discount of 1e300 gets no line.
    test::await(page.vm().loadData());
    ASSERT_EQ(page.purchaseTab()->cards().size(), 1);
    EXPECT_FALSE(page.card("x")->isChecked());
    EXPECT_EQ(page.card("x")->findChild<QLabel*>("pricePerThousand")->text(), "¥--/千Token");
    EXPECT_TRUE(page.card("x")->findChild<QLabel*>("discountLine")->isHidden());
    // The button still names the standard package although its card is gone, because the tab keeps
    // a copy of the selected package and not a reference into the list.
    EXPECT_EQ(page.purchaseTab()->findChild<QPushButton*>("confirmButton")->text(),
              "确认购买 标准版 - ¥39.90");
}

TEST(TokenPage, LeavingThePageDuringAPaymentEndsTheCheckAndFreesTheController) {
    TokenPage page;
    page.open();
    TokenPurchaseView* tab = page.purchaseTab();
    QTest::mouseClick(page.card("basic"), Qt::LeftButton);
    QTest::mouseClick(tab->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTest::mouseClick(tab->confirmAlert()->findChild<QPushButton*>("payButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return tab->paymentSheet() != nullptr; }));
    ASSERT_TRUE(page.vm().isPolling());
    const std::weak_ptr<TokenViewModel> controller = page.view->viewModel();
    // From here on the tab pointer dangles and page.vm() must not be called. Only the weak
    // reference and the service may be used.
    page.view.reset();
    ASSERT_TRUE(test::waitUntil([&] { return controller.expired(); }, 5s));
    // Counted only after the controller has expired, so requests made during the shutdown are not
    // mistaken for later polling.
    const int requests = int(page.harness.dev.requests().size());
    test::spin(400ms);
    EXPECT_EQ(int(page.harness.dev.requests().size()), requests) << "nothing asks after the page has gone";
}

} // namespace
} // namespace kavoro
