/*
 * Follows a purchase from the order through the repeated status checks to one of its ends: paid,
 * timed out, stopped or replaced by a newer order. Awaiting purchase() covers only the creation of
 * the order; the checks run on afterwards, so the tests wait for messages or count the status
 * requests the dev service has received. The view model leaves the reaction to a closed sheet to
 * the page, and closeSheetLikeTheTab plays that part where a test needs it. Several tests swap in
 * a view model with other timing, which has to happen before anything connects to it.
 */
#include "viewmodels/TokenHarness.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

// The second built-in package, 标准版, with 500,000 tokens at ¥39.90; the amounts and success
// messages below depend on it.
const TokenPackage& standard() {
    return TokenPackage::mockPackages()[1];
}

class TokenViewModelPaymentTest : public ::testing::Test {
protected:
    test::TokenHarness harness;
    std::shared_ptr<TokenViewModel> vm = harness.makeViewModel();

    // A running check keeps its view model alive, so dropping the pointer would not end it, and it
    // would go on sending requests to the dev service shared with later tests. The pointer must
    // not be null here.
    ~TokenViewModelPaymentTest() override { vm->stopPolling(); }

    // Reacts to the sheet going away as the purchase tab does.
    void closeSheetLikeTheTab(TokenViewModel& model) {
        // The model is also the context object, so the connection ends with it and the captured
        // reference can't outlive it. Capturing a shared pointer instead would make the model keep
        // itself alive.
        QObject::connect(&model, &TokenViewModel::showPaymentSheetChanged, &model, [&model] {
            if (!model.showPaymentSheet())
                model.stopPolling();
        });
    }

    // Counts requests that reached the dev service, whether or not they have been answered.
    int statusRequests(const QString& orderNo) {
        return harness.dev.requests(test::TokenHarness::statusPath(orderNo)).size();
    }
};

} // namespace

TEST_F(TokenViewModelPaymentTest, PurchaseOpensTheSheetAndChecksUntilPaid) {
    closeSheetLikeTheTab(*vm);
    test::await(vm->loadData());
    harness.dev.setNextOrderNo("KV-1");
    QSignalSpy purchasing(vm.get(), &TokenViewModel::isPurchasingChanged);
    // Told once the money is in, with the sheet already on its way out.
    QSignalSpy confirmed(vm.get(), &TokenViewModel::paymentConfirmed);
    // Starts as true, so the test also fails if the slot never runs.
    bool sheetShownWhenConfirmed = true;
    QObject::connect(vm.get(), &TokenViewModel::paymentConfirmed, vm.get(),
                     [&] { sheetShownWhenConfirmed = vm->showPaymentSheet(); });
    test::await(vm->purchase(standard()));
    // On and off again: the purchasing flag covers only the creation of the order, while the
    // polling flag stays set after it.
    EXPECT_EQ(purchasing.count(), 2);
    EXPECT_FALSE(vm->isPurchasing());
    EXPECT_TRUE(vm->showPaymentSheet());
    EXPECT_TRUE(vm->isPolling());
    EXPECT_EQ(vm->paymentOrderNo(), "KV-1");
    EXPECT_TRUE(vm->paymentQRUrl().startsWith("weixin://wxpay/"));
    EXPECT_DOUBLE_EQ(vm->paymentAmount(), 39.9);
    EXPECT_EQ(vm->paymentPackageName(), "标准版");

    // Not yet paid: the check goes on.
    ASSERT_TRUE(test::waitUntil([&] { return statusRequests("KV-1") >= 3; }));
    EXPECT_TRUE(vm->isPolling());
    EXPECT_TRUE(vm->showPaymentSheet());
    EXPECT_FALSE(vm->successMessage() || vm->errorMessage());
    EXPECT_EQ(confirmed.count(), 0);

    // Paid: the sheet closes (which stops the check), and the reload still shows the new
    // balance and the ledger entry.
    const TokenBalancePtr balance = vm->balance();
    QSignalSpy balanceChanged(vm.get(), &TokenViewModel::balanceChanged);
    ASSERT_TRUE(harness.dev.payOrder("KV-1"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->successMessage().has_value(); }));
    EXPECT_EQ(vm->successMessage(), "支付成功！标准版 已到账");
    EXPECT_FALSE(vm->showPaymentSheet());
    EXPECT_FALSE(vm->isPolling());
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_FALSE(sheetShownWhenConfirmed);
    // Waited for separately, because the success message can appear before the reload has brought
    // the new entry. The ledger goes from 3 entries to 4.
    ASSERT_TRUE(test::waitUntil([&] { return vm->transactions().size() == 4; }));
    // The reload updates the balance object taken before the payment: 1250000 + 500000 = 1750000.
    EXPECT_EQ(vm->balance(), balance);
    EXPECT_EQ(balance->totalBalance, 1750000);
    EXPECT_GE(balanceChanged.count(), 1);
    EXPECT_EQ(vm->transactions()[0]->type, TransactionType::purchase);
    EXPECT_EQ(vm->transactions()[0]->amount, 500000);
    EXPECT_FALSE(vm->errorMessage());

    const int afterPaid = statusRequests("KV-1");
    // Three check intervals of 100 ms, long enough for a check still running to show up in the
    // count.
    test::spin(300ms);
    EXPECT_EQ(statusRequests("KV-1"), afterPaid) << "no check after the payment";
}

TEST_F(TokenViewModelPaymentTest, FailedOrderReportsAndOpensNothing) {
    // An order number becomes part of the status request's path, where "." and ".." are dot
    // segments that URL handling may resolve away, so they are refused like an empty one. In the
    // "no data" row the error names the missing data, not the service's own message.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString message;
    } cases[] = {
        {"HTTP 500", 500, "oops", "创建订单失败: HTTP 500: oops"},
        {"HTTP 401", 401, "{}", "创建订单失败: 认证过期，请重新登录"},
        {"no data", 200, R"({"code":3,"message":"余额"})", "创建订单失败: 数据解析错误: 响应中没有数据"},
        {"empty order number", 200,
         R"({"code":0,"message":"ok","data":{"orderNo":"","qrUrl":"weixin://x","amountYuan":1}})",
         "创建订单失败: 服务返回的订单号无效"},
        {"dot order number", 200,
         R"({"code":0,"message":"ok","data":{"orderNo":".","qrUrl":"weixin://x","amountYuan":1}})",
         "创建订单失败: 服务返回的订单号无效"},
        {"dot-dot order number", 200,
         R"({"code":0,"message":"ok","data":{"orderNo":"..","qrUrl":"weixin://x","amountYuan":1}})",
         "创建订单失败: 服务返回的订单号无效"},
        {"empty link", 200, R"({"code":0,"message":"ok","data":{"orderNo":"A","qrUrl":"","amountYuan":1}})",
         "创建订单失败: 服务没有返回支付链接"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.dev.reset();
        harness.dev.setReply({.path = "/api/v1/token/recharge", .status = c.status, .body = c.body});
        test::await(vm->purchase(standard()));
        EXPECT_EQ(vm->errorMessage(), c.message);
        EXPECT_FALSE(vm->isPurchasing());
        EXPECT_FALSE(vm->showPaymentSheet());
        EXPECT_FALSE(vm->isPolling());
        // More than two intervals, so a check started by mistake would have sent a request by now.
        test::spin(250ms);
        int statusCalls = 0;
        // Matches on the end of the path, since some of these cases have no usable order number to
        // build a full path from.
        for (const auto& r : harness.dev.requests())
            statusCalls += r.path.endsWith("/status");
        EXPECT_EQ(statusCalls, 0);
    }
}

TEST_F(TokenViewModelPaymentTest, APurchaseClearsTheOldBanners) {
    // Fails once only, so the second purchase gets a normal order.
    harness.dev.setReply({.path = "/api/v1/token/recharge", .status = 500, .body = "x", .times = 1});
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(vm->errorMessage());
    QSignalSpy cleared(vm.get(), &TokenViewModel::errorMessageChanged);
    // Probed, not awaited: the checks below must see the state right after the call, before any
    // reply can arrive. This requires the old error to be cleared before the purchase first waits.
    auto second = test::probe(vm->purchase(standard()));
    EXPECT_EQ(cleared.count(), 1) << "cleared as soon as the purchase starts";
    EXPECT_FALSE(vm->errorMessage());
    EXPECT_TRUE(vm->isPurchasing());
    // Lets the purchase finish, so the check it starts already exists when the fixture's
    // destructor stops it.
    ASSERT_TRUE(test::waitUntil([&] { return second->done; }));
}

TEST_F(TokenViewModelPaymentTest, ClosingTheSheetStopsTheCheckSilently) {
    closeSheetLikeTheTab(*vm);
    harness.dev.setNextOrderNo("KV-2");
    QSignalSpy confirmed(vm.get(), &TokenViewModel::paymentConfirmed);
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(test::waitUntil([&] { return statusRequests("KV-2") >= 1; }));
    vm->setShowPaymentSheet(false);
    // No waiting is needed: the change signal runs the connected slot directly, and that slot
    // calls stopPolling().
    EXPECT_FALSE(vm->isPolling());
    const int stopped = statusRequests("KV-2");
    test::spin(400ms);
    EXPECT_LE(statusRequests("KV-2"), stopped + 1) << "at most the request under way";
    // The order really is paid now, so a check that was still alive would report success during
    // the next 300 ms.
    ASSERT_TRUE(harness.dev.payOrder("KV-2"));
    test::spin(300ms);
    EXPECT_FALSE(vm->successMessage());
    EXPECT_FALSE(vm->errorMessage());
    EXPECT_FALSE(vm->isPolling());
    EXPECT_EQ(confirmed.count(), 0) << "a closed sheet is no payment";
}

TEST_F(TokenViewModelPaymentTest, StoppingBreaksOffARequestUnderWay) {
    harness.dev.setNextOrderNo("KV-slow");
    harness.dev.setReply({.path = test::TokenHarness::statusPath("KV-slow"),
                          .body = R"({"code":0,"message":"ok","data":{"status":"paid"}})",
                          .delayMs = 1500});
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(test::waitUntil([&] { return statusRequests("KV-slow") >= 1; }));
    vm->stopPolling();
    // Outlasts the 1500 ms delay, so the "paid" reply would have had time to arrive. Nothing here
    // is connected to the sheet, which shows that stopPolling() on its own leaves it open.
    test::spin(2000ms);
    EXPECT_FALSE(vm->successMessage()) << "a stopped check takes no late reply";
    EXPECT_TRUE(vm->showPaymentSheet()) << "the sheet is the tab's business once it is closed";
}

TEST_F(TokenViewModelPaymentTest, BuyingAgainReplacesTheCheck) {
    closeSheetLikeTheTab(*vm);
    // Order numbers are handed out in the order they were set: KV-A to the first purchase, KV-B to
    // the second.
    harness.dev.setNextOrderNo("KV-A");
    harness.dev.setNextOrderNo("KV-B");
    test::await(vm->purchase(TokenPackage::mockPackages()[0]));
    ASSERT_TRUE(test::waitUntil([&] { return statusRequests("KV-A") >= 1; }));
    test::await(vm->purchase(standard()));
    EXPECT_TRUE(vm->isPolling());
    EXPECT_EQ(vm->paymentOrderNo(), "KV-B");
    // Four intervals, enough for the replaced check to wind down. If its ending cleared the
    // polling flag without regard to the newer check, the next line would fail.
    test::spin(400ms);
    EXPECT_TRUE(vm->isPolling()) << "the replaced check's ending leaves the new one's flag alone";

    const int oldChecks = statusRequests("KV-A");
    ASSERT_TRUE(harness.dev.payOrder("KV-A"));
    test::spin(400ms);
    // One more is allowed for a request already on its way when the count was taken.
    EXPECT_LE(statusRequests("KV-A"), oldChecks + 1);
    EXPECT_FALSE(vm->successMessage()) << "only the newest order is watched";
    EXPECT_TRUE(statusRequests("KV-B") >= 2);

    ASSERT_TRUE(harness.dev.payOrder("KV-B"));
    ASSERT_TRUE(test::waitUntil([&] { return vm->successMessage().has_value(); }));
    EXPECT_EQ(vm->successMessage(), "支付成功！标准版 已到账");
}

TEST_F(TokenViewModelPaymentTest, FailingChecksEndInTheTimeOutNotEarlier) {
    vm = harness.makeViewModel(test::TokenHarness::fastTiming(100ms, 1200ms));
    // Connected after the swap, because a connection belongs to one view model and would not carry
    // over to its replacement.
    closeSheetLikeTheTab(*vm);
    harness.dev.setNextOrderNo("KV-3");
    harness.failAll(TokenAPIService::rechargeStatusPath("KV-3"));
    QSignalSpy confirmed(vm.get(), &TokenViewModel::paymentConfirmed);
    QElapsedTimer clock;
    clock.start();
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(test::waitUntil([&] { return vm->errorMessage().has_value(); }, 10s));
    // The clock starts before the purchase, so the time measured includes the whole 1200 ms limit.
    // Ending sooner would mean that failed checks cut the wait short.
    EXPECT_GE(clock.elapsed(), 1200);
    EXPECT_EQ(vm->errorMessage(), "支付超时，请重新购买");
    EXPECT_FALSE(vm->showPaymentSheet());
    EXPECT_FALSE(vm->isPolling());
    EXPECT_FALSE(vm->successMessage());
    EXPECT_EQ(confirmed.count(), 0);
    // With 100 ms between checks about a dozen fit into the limit; asking for five leaves room for
    // a slow machine while still proving that the checks go on after failures.
    EXPECT_GE(statusRequests("KV-3"), 5);
}

TEST_F(TokenViewModelPaymentTest, AStatusRequestThatNeverAnswersEndsAtTheTimeOut) {
    // Each request would otherwise wait out its whole transfer limit, far past the end.
    vm = harness.makeViewModel(test::TokenHarness::fastTiming(100ms, 1000ms));
    closeSheetLikeTheTab(*vm);
    harness.dev.setNextOrderNo("KV-SILENT");
    harness.dev.setReply({.path = test::TokenHarness::statusPath("KV-SILENT"),
                          .body = R"({"code":0,"message":"ok","data":{"status":"pending"}})",
                          .delayMs = 20000});
    QElapsedTimer clock;
    clock.start();
    test::await(vm->purchase(standard()));
    // The 30 s allowance is longer than the 20 s reply delay, so a check that waited for its reply
    // would still end and then fail the elapsed time test below.
    ASSERT_TRUE(test::waitUntil([&] { return vm->errorMessage().has_value(); }, 30s));
    EXPECT_EQ(vm->errorMessage(), "支付超时，请重新购买");
    EXPECT_GE(clock.elapsed(), 1000);
    // The limit is 1000 ms; the rest is slack for creating the order and for a busy machine, yet
    // far below the reply delay.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(vm->isPolling());
}

TEST_F(TokenViewModelPaymentTest, PendingToTheEndTimesOut) {
    // No sheet handler is connected here, so the time-out has to end the check without help from
    // the page.
    vm = harness.makeViewModel(test::TokenHarness::fastTiming(150ms, 600ms));
    harness.dev.setNextOrderNo("KV-4");
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(test::waitUntil([&] { return vm->errorMessage().has_value(); }, 10s));
    EXPECT_EQ(vm->errorMessage(), "支付超时，请重新购买");
}

TEST_F(TokenViewModelPaymentTest, PaidJustBeforeTheTimeOutCountsAsPaid) {
    // The last check in time still says "pending"; the order has been paid since.
    vm = harness.makeViewModel(test::TokenHarness::fastTiming(600ms, 500ms));
    closeSheetLikeTheTab(*vm);
    harness.dev.setNextOrderNo("KV-5");
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(harness.dev.payOrder("KV-5"));
    // Served once, and it hides the payment from the first check; the next request gets the
    // order's real state.
    harness.dev.setReply({.path = test::TokenHarness::statusPath("KV-5"),
                          .body = R"({"code":0,"message":"ok","data":{"status":"pending"}})",
                          .times = 1});
    ASSERT_TRUE(test::waitUntil([&] { return vm->successMessage() || vm->errorMessage(); }, 10s));
    EXPECT_EQ(vm->successMessage(), "支付成功！标准版 已到账");
    EXPECT_FALSE(vm->errorMessage());
    // Exactly two: the one answered "pending" and a last look before giving up, which finds the
    // order paid.
    EXPECT_EQ(statusRequests("KV-5"), 2);
}

TEST_F(TokenViewModelPaymentTest, OnlyExactlyPaidIsPaid) {
    vm = harness.makeViewModel(test::TokenHarness::fastTiming(100ms, 700ms));
    harness.dev.setNextOrderNo("KV-6");
    // Sent for every check, as no count is set. The status is compared by exact case, so "PAID"
    // counts as not yet paid until the limit of 700 ms ends the wait.
    harness.dev.setReply(
        {.path = test::TokenHarness::statusPath("KV-6"),
         .body = R"({"code":0,"message":"ok","data":{"status":"PAID","newBalance":"n/a"}})"});
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(test::waitUntil([&] { return vm->errorMessage().has_value(); }, 10s));
    EXPECT_EQ(vm->errorMessage(), "支付超时，请重新购买");
}

TEST_F(TokenViewModelPaymentTest, PaidWithAnUnreadableNewBalanceIsPaid) {
    harness.dev.setNextOrderNo("KV-7");
    // The new balance is an object where a plain value would be expected. The status alone
    // decides, so a field that can't be read must not turn a payment into a failed check.
    harness.dev.setReply(
        {.path = test::TokenHarness::statusPath("KV-7"),
         .body = R"({"code":0,"message":"ok","data":{"status":"paid","newBalance":{"tokens":1}}})"});
    test::await(vm->purchase(standard()));
    ASSERT_TRUE(test::waitUntil([&] { return vm->successMessage().has_value(); }, 10s));
}

TEST_F(TokenViewModelPaymentTest, RunningCheckKeepsItsControllerUntilStopped) {
    harness.dev.setNextOrderNo("KV-8");
    test::await(vm->purchase(standard()));
    const std::weak_ptr<TokenViewModel> weak = vm;
    // Doesn't own the object. It is valid only while the running check holds the view model, and
    // must not be used after stopPolling() below.
    TokenViewModel* raw = vm.get();
    vm.reset();
    test::spin(250ms);
    ASSERT_FALSE(weak.expired());
    raw->stopPolling();
    // The check lets go only once it has wound down, so the release is waited for and not expected
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }));
    // The destructor calls stopPolling() through this pointer, which would be null otherwise.
    vm = harness.makeViewModel(); // for the fixture's end
}
