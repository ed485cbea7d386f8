/*
 * Runs the token page's view model against the dev service to check how it loads the balance, the
 * packages and the ledger, and what it keeps when a load fails. Replies are scripted before the
 * load that should receive them. test::await runs a load to its end, while test::probe starts one
 * and lets the test act while it is still waiting. The last two tests use that to drop or delete
 * the view model in the middle of a load.
 */
#include "viewmodels/TokenHarness.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class TokenViewModelLoadTest : public ::testing::Test {
protected:
    // Declared before the view model, which is built from it and, as members are destroyed in
    // reverse order, is released before it.
    test::TokenHarness harness;
    std::shared_ptr<TokenViewModel> vm = harness.makeViewModel();
};

// Serves the delayed replies of the two lifetime tests, which don't look at the figures.
const QByteArray balanceBody =
    R"({"code":0,"message":"ok","data":{"totalBalance":1,"usedToday":1,"usedThisMonth":1}})";

// Only the kind and the time matter to the mapping test, so the other fields get fixed fillers.
TransactionResponse entry(const QString& type, const QString& createdAt) {
    TransactionResponse e;
    e.id = QStringLiteral("x");
    e.type = type;
    e.amount = 5;
    e.balance = 10;
    e.description = QStringLiteral("d");
    e.createdAt = createdAt;
    return e;
}

} // namespace

TEST_F(TokenViewModelLoadTest, StartsEmptyOnThePurchaseTab) {
    EXPECT_FALSE(vm->balance());
    EXPECT_TRUE(vm->packages().isEmpty());
    EXPECT_TRUE(vm->transactions().isEmpty());
    EXPECT_EQ(vm->selectedTab(), TokenViewModel::TokenTab::purchase);
    EXPECT_FALSE(vm->isLoading() || vm->isPurchasing() || vm->isPolling() || vm->showPaymentSheet());
    EXPECT_FALSE(vm->errorMessage() || vm->successMessage());
    QStringList titles;
    for (auto tab : TokenViewModel::allTabs())
        titles << TokenViewModel::title(tab);
    // The comparison covers the order of the tabs as well as their titles.
    EXPECT_EQ(titles, QStringList({"购买套餐", "消费记录", "API 接入"}));
}

TEST_F(TokenViewModelLoadTest, LoadsBalancePackagesAndLedgerInOrder) {
    QSignalSpy loading(vm.get(), &TokenViewModel::isLoadingChanged);
    test::await(vm->loadData());
    // One change to loading and one back for the whole run, not a pair for each request.
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(vm->isLoading());
    ASSERT_TRUE(vm->balance());
    EXPECT_EQ(vm->balance()->userId, "default");
    EXPECT_EQ(vm->balance()->totalBalance, 1250000);
    EXPECT_EQ(vm->balance()->usedToday, 12345);
    EXPECT_EQ(vm->balance()->usedThisMonth, 256800);
    EXPECT_EQ(vm->packages().size(), 5);
    ASSERT_EQ(vm->transactions().size(), 3);
    EXPECT_EQ(vm->transactions()[0]->type, TransactionType::consume);
    EXPECT_EQ(vm->transactions()[0]->softwareName, "OpenClaw");

    QStringList paths;
    for (const auto& r : harness.dev.requests())
        paths << r.path;
    // The requests are compared as an ordered list, so sending them in another order fails here,
    // as does an extra one.
    EXPECT_EQ(paths,
              QStringList({"/api/v1/token/balance", "/api/v1/token/packages", "/api/v1/token/transactions"}));
}

TEST_F(TokenViewModelLoadTest, FailedLoadsKeepWhatThereIsAndFallBackToBuiltInPackages) {
    harness.failAll("/token/balance");
    harness.failAll("/token/packages");
    // A 401 on the ledger is handled as quietly as the 500s: the list stays empty and no error
    // banner appears.
    harness.failAll("/token/transactions", 401);
    test::await(vm->loadData());
    EXPECT_FALSE(vm->balance());
    EXPECT_EQ(vm->packages(), TokenPackage::mockPackages());
    EXPECT_TRUE(vm->transactions().isEmpty());
    EXPECT_FALSE(vm->isLoading());
    EXPECT_FALSE(vm->errorMessage());

    // Loaded once, then failing: the figures and the ledger stay.
    harness.dev.reset();
    test::await(vm->loadData());
    const TokenBalancePtr first = vm->balance();
    ASSERT_TRUE(first);
    harness.failAll("/token/balance");
    harness.failAll("/token/transactions");
    test::await(vm->loadData());
    // Compares pointers: a failed load must leave the very same balance object in place, not an
    // equal copy.
    EXPECT_EQ(vm->balance(), first);
    EXPECT_EQ(first->totalBalance, 1250000);
    EXPECT_EQ(vm->transactions().size(), 3);
}

// The built-in packages stand in only for a failed request. A successful reply with an empty list
// is taken at its word.
TEST_F(TokenViewModelLoadTest, EmptyPackageListIsShownAsEmpty) {
    harness.dev.setReply(
        {.path = "/api/v1/token/packages", .body = R"({"code":0,"message":"ok","data":[]})"});
    test::await(vm->loadData());
    EXPECT_TRUE(vm->packages().isEmpty());
}

TEST_F(TokenViewModelLoadTest, SecondBalanceLoadUpdatesTheSameObjectAndNotifies) {
    test::await(vm->loadBalance());
    const TokenBalancePtr first = vm->balance();
    ASSERT_TRUE(first);
    const QDateTime firstUpdate = first->lastUpdated;
    // The envelope's code is 7, not 0, yet the data is expected to be used. The reply carries no
    // userId, so the one set by the first load has to survive.
    harness.dev.setReply(
        {.path = "/api/v1/token/balance",
         .body = R"({"code":7,"message":"x","data":{"totalBalance":9,"usedToday":8,"usedThisMonth":7}})"});
    QSignalSpy changed(vm.get(), &TokenViewModel::balanceChanged);
    // Gives the clock time to move between the two updates, though the check below only requires
    // that the time doesn't go backwards.
    test::spin(5ms);
    test::await(vm->loadBalance());
    EXPECT_EQ(vm->balance(), first);
    EXPECT_EQ(first->userId, "default");
    EXPECT_EQ(first->totalBalance, 9);
    EXPECT_EQ(first->usedToday, 8);
    EXPECT_EQ(first->usedThisMonth, 7);
    EXPECT_GE(first->lastUpdated, firstUpdate);
    // The pointer is the same as before, so this signal is what tells listeners that the figures
    // inside the object changed.
    EXPECT_EQ(changed.count(), 1);
}

TEST(TokenViewModelTransactionTest, MapsKindsAndTimes) {
    // The fallback time is passed in and lies years after the table's dates, so a row that fell
    // back can't be mistaken for one that parsed.
    const QDateTime now = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const struct {
        const char* name;
        QString type;
        QString createdAt;
        TransactionType kind;
        QDateTime time;
    } cases[] = {
        {"service time is UTC", "purchase", "2024-03-05 08:00:00", TransactionType::purchase,
         QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC)},
        {"ISO form does not parse", "refund", "2024-03-05T08:00:00Z", TransactionType::refund, now},
        {"unknown kind is consume", "withdraw", "2024-03-05 08:00:00", TransactionType::consume,
         QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC)},
        {"capitalised kind is consume", "Bonus", "", TransactionType::consume, now},
        {"impossible date", "bonus", "2024-02-30 08:00:00", TransactionType::bonus, now},
        {"date only", "bonus", "2024-03-05", TransactionType::bonus, now},
        {"a local-time gap means nothing in UTC", "bonus", "2024-03-10 02:30:00", TransactionType::bonus,
         QDateTime(QDate(2024, 3, 10), QTime(2, 30), Qt::UTC)},
    };
    // Only a full "yyyy-MM-dd HH:mm:ss" text parses, and it is read as UTC; the ISO form, a bare
    // date, an empty text and 30 February all give the fallback. Kinds match by exact case, so
    // "Bonus" ends up as consume like any unknown word.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenTransactionPtr t = TokenViewModel::makeTransaction(entry(c.type, c.createdAt), now);
        EXPECT_EQ(t->type, c.kind);
        EXPECT_EQ(t->createdAt, c.time);
    }
    const QDateTime eight =
        TokenViewModel::makeTransaction(entry("consume", "2024-03-05 08:00:00"), now)->createdAt;
    // 08:00 read as UTC shows as 16:00 in Shanghai; had it been read as local time there, it would
    // still show 08:00.
    EXPECT_EQ(eight.toTimeZone(QTimeZone("Asia/Shanghai")).toString("yyyy-MM-dd HH:mm"), "2024-03-05 16:00");
}

TEST_F(TokenViewModelLoadTest, ControllerOutlivesThePageWhileALoadRuns) {
    harness.dev.setReply({.path = "/api/v1/token/balance", .body = balanceBody, .delayMs = 400, .times = 1});
    const std::weak_ptr<TokenViewModel> weak = vm;
    auto load = test::probe(vm->loadData());
    vm.reset(); // the page goes
    // The fixture's pointer is gone, so what keeps the object alive now is the load itself, which
    // is still waiting for the delayed reply.
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(test::waitUntil([&] { return load->done; }));
    EXPECT_FALSE(load->error);
    // The load must let go of its hold when it ends, or the view model would leak.
    EXPECT_TRUE(weak.expired());
}

TEST_F(TokenViewModelLoadTest, DeletedControllerIsNotTouchedByLateReplies) {
    // One not owned by a shared pointer can be deleted outright while its load waits.
    auto* plain = new TokenViewModel(harness.tokens, test::TokenHarness::fastTiming());
    harness.dev.setReply({.path = "/api/v1/token/balance", .body = balanceBody, .delayMs = 300, .times = 1});
    auto load = test::probe(plain->loadData());
    // The balance reply is held back for 300 ms, so the load is still waiting when its view model
    // goes. It must then end without an error and without touching the freed object.
    delete plain;
    ASSERT_TRUE(test::waitUntil([&] { return load->done; }));
    EXPECT_FALSE(load->error);
    // Only the balance was asked for: the load stopped when it found its controller gone.
    EXPECT_EQ(harness.dev.requests().size(), 1);
}
