/*
 * Runs the token account client against a development service process and checks both what it
 * returns and what it sends. The fixture signs in, which puts a session token in the test
 * keychain; calls then pass through APIService to the service and come back as decoded values or
 * as an APIError. Some tests rely on the account data the service starts with, others script a
 * fixed reply for one route and watch how it is judged. The process is shared, so loops that
 * script replies or count requests reset it first.
 */
#include "services/TokenAPIService.h"

#include "services/APIService.h"
#include "support/DevServiceProcess.h"
#include "support/TestKeychain.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kavoro;

namespace {

// Members are initialised in the order they are declared, and each one here feeds a later one: the
// service gives api its origin, the keychain gives it the token, and tokens works through api.
// Reordering them would hand a constructor something not yet built.
class TokenAPIServiceTest : public ::testing::Test {
protected:
    test::DevServiceProcess& dev = test::DevServiceProcess::shared();
    test::TestKeychain keychain;
    APIService api{dev.origin() + "/api/v1", keychain};
    TokenAPIService tokens{api};

    // Signing in before each test leaves a valid token in the keychain, so a test that wants an
    // unauthorized answer has to take the token away or script a 401.
    void SetUp() override { dev.signIn(keychain); }

    // Scripts the answer for one route. The path is given without the "/api/v1" prefix, so
    // "/token/balance" is answered at "/api/v1/token/balance", the same place the client's base
    // address leads to.
    void reply(const QString& path, const QByteArray& body, int status = 200) {
        dev.setReply({.path = "/api/v1" + path, .status = status, .body = body});
    }

    // The APIError an awaited operation ended with; a failure of the test when it succeeded.
    template <typename T> std::optional<APIError> errorOf(QCoro::Task<T> task) {
        // Only APIError is caught. An exception of another type leaves this helper and fails the
        // test on its own, so a wrong error type can't pass as an expected failure.
        try {
            test::await(std::move(task));
        } catch (const APIError& e) {
            return e;
        }
        // ADD_FAILURE records the failure without ending the test, so the caller goes on with an
        // empty optional. That is why callers assert the result before they dereference it.
        ADD_FAILURE() << "the call succeeded";
        return std::nullopt;
    }
};

} // namespace

TEST_F(TokenAPIServiceTest, ReadsTheDevServiceAccount) {
    const BalanceResponse balance = test::await(tokens.getBalance());
    // These figures belong to the service's starting account. The recharge test builds on the same
    // balance, so a change there has to be made in both places.
    EXPECT_EQ(balance.totalBalance, 1250000);
    EXPECT_EQ(balance.usedToday, 12345);
    EXPECT_EQ(balance.usedThisMonth, 256800);

    const QList<TokenPackage> packages = test::await(tokens.getPackages());
    ASSERT_EQ(packages.size(), 5);
    EXPECT_EQ(packages[0].id, "starter");
    EXPECT_FALSE(packages[0].discount);
    EXPECT_EQ(packages[2].discount, 0.2);

    const QList<TransactionResponse> ledger = test::await(tokens.getTransactions());
    ASSERT_EQ(ledger.size(), 3);
    // The ledger comes newest first. The first entry names the software that consumed tokens,
    // while the second has no software at all, which covers both forms of the optional fields.
    EXPECT_EQ(ledger[0].type, "consume");
    EXPECT_EQ(ledger[0].softwareName, "OpenClaw");
    EXPECT_FALSE(ledger[1].softwareId);

    const QList<WeeklyUsageItem> week = test::await(tokens.getWeeklyUsage());
    ASSERT_EQ(week.size(), 7);
    // The seven days end with today, counted in UTC. Using the local date here would fail for part
    // of the day in zones away from UTC.
    EXPECT_EQ(week.last().date, QDateTime::currentDateTimeUtc().date().toString("yyyy-MM-dd"));
    // Today's entry has to agree with usedToday in the balance above, 12345 in both.
    EXPECT_EQ(week.last().tokens, 12345);

    const auto requests = dev.requests("/api/v1/token/transactions");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].query.isEmpty()) << "the ledger asks for no page";
}

// For calls that return a payload, success depends on whether data is there and decodes, not on
// the code field: code 1 with a full balance succeeds, while code 0 with null data is a
// decodingError. The password change follows the opposite rule and has its own test.
TEST_F(TokenAPIServiceTest, DataOperationsJudgeOnlyThePresenceOfData) {
    const struct {
        const char* name;
        QString path;
        QByteArray body;
        // The lambdas capture nothing and take the service by reference. A coroutine doesn't keep
        // its closure's captures alive, so what it uses after a suspension must live elsewhere;
        // here that is the fixture's member.
        std::function<QCoro::Task<bool>(TokenAPIService&)> call; // true: the payload is as expected
        // When this is false the call must throw a decodingError, and the comparison in its lambda
        // is not reached. A call that returned either true or false would be reported by errorOf
        // as an unexpected success.
        bool succeeds;
    } cases[] = {
        {"balance with code 1 and data", "/token/balance",
         R"({"code":1,"message":"降级","data":{"totalBalance":5,"usedToday":1,"usedThisMonth":2}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             co_return (co_await s.getBalance()).totalBalance == 5;
         },
         true},
        {"balance without data", "/token/balance", R"({"code":0,"message":"ok"})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             co_return (co_await s.getBalance()).totalBalance == 0;
         },
         false},
        {"balance with null data", "/token/balance", R"({"code":0,"message":"ok","data":null})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             co_return (co_await s.getBalance()).totalBalance == 0;
         },
         false},
        {"balance missing a figure", "/token/balance",
         R"({"code":0,"message":"ok","data":{"totalBalance":5,"usedToday":1}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             // usedThisMonth is absent, and one missing figure refuses the whole balance, even
             // though the total that is compared here did arrive.
             co_return (co_await s.getBalance()).totalBalance == 5;
         },
         false},
        {"empty package list", "/token/packages", R"({"code":0,"message":"ok","data":[]})",
         [](TokenAPIService& s) -> QCoro::Task<bool> { co_return (co_await s.getPackages()).isEmpty(); },
         true},
        {"package without isPopular", "/token/packages",
         R"({"code":0,"message":"ok","data":[{"id":"a","name":"A","tokenCount":1,"price":1,"currency":"CNY","packageDescription":""}]})",
         [](TokenAPIService& s) -> QCoro::Task<bool> { co_return (co_await s.getPackages()).size() == 1; },
         false},
        {"ledger entry without software and of an unknown kind", "/token/transactions",
         R"({"code":0,"message":"ok","data":{"transactions":[{"id":"x","type":"withdraw","amount":-3,"balance":7,"description":"d","createdAt":"2024-03-05 08:00:00"}],"total":99,"page":1,"pageSize":1}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             const auto list = co_await s.getTransactions();
             // An unknown type such as "withdraw" is kept as text and does not refuse the entry.
             // The total of 99 beside a single entry is no obstacle either: the list holds what
             // was sent.
             co_return list.size() == 1 && list[0].type == "withdraw" && !list[0].softwareId &&
                 !list[0].softwareName;
         },
         true},
        {"ledger entry with null software", "/token/transactions",
         R"({"code":0,"message":"ok","data":{"transactions":[{"id":"x","type":"bonus","amount":3,"balance":7,"softwareId":null,"softwareName":null,"description":"d","createdAt":"t"}],"total":1,"page":1,"pageSize":1}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             // A null softwareId reads the same as an absent one. The createdAt value "t" also
             // shows that decoding does not require a date there.
             co_return !(co_await s.getTransactions())[0].softwareId;
         },
         true},
        {"ledger entry without description", "/token/transactions",
         R"({"code":0,"message":"ok","data":{"transactions":[{"id":"x","type":"bonus","amount":3,"balance":7,"createdAt":"t"}],"total":1,"page":1,"pageSize":1}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             // description is required, unlike the software fields, so one entry without it fails
             // the whole list.
             co_return (co_await s.getTransactions()).size() == 1;
         },
         false},
        {"ledger without total", "/token/transactions",
         R"({"code":0,"message":"ok","data":{"transactions":[],"page":1,"pageSize":1}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> { co_return (co_await s.getTransactions()).isEmpty(); },
         false},
        {"order with an integer amount", "/token/recharge",
         R"({"code":0,"message":"ok","data":{"orderNo":"A1","qrUrl":"weixin://x","amountYuan":40}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             const auto order = co_await s.createRecharge("standard");
             // JSON has a single number type, so an amount written as 40 must be accepted as 40.0
             // just like 39.9.
             co_return order.orderNo == "A1" && order.qrUrl == "weixin://x" && order.amountYuan == 40.0;
         },
         true},
        {"order without a link", "/token/recharge",
         R"({"code":0,"message":"ok","data":{"orderNo":"A1","amountYuan":40}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             co_return (co_await s.createRecharge("x")).orderNo == "A1";
         },
         false},
        {"status without newBalance", "/token/recharge/A1/status",
         R"({"code":0,"message":"ok","data":{"status":"pending"}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             const auto status = co_await s.checkRechargeStatus("A1");
             co_return !status.isPaid() && !status.newBalance;
         },
         true},
        {"paid with a newBalance of another type", "/token/recharge/A1/status",
         R"({"code":0,"message":"ok","data":{"status":"paid","newBalance":"1,000"}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             // newBalance is secondary to the status: the text "1,000" where a number belongs must
             // not hide that the order was paid.
             co_return (co_await s.checkRechargeStatus("A1")).isPaid();
         },
         true},
        {"status PAID is not paid", "/token/recharge/A1/status",
         R"({"code":0,"message":"ok","data":{"status":"PAID","newBalance":3}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             const auto status = co_await s.checkRechargeStatus("A1");
             // The comparison is case-sensitive, so "PAID" does not count as paid. The balance of
             // 3 is still passed on, independent of the status.
             co_return !status.isPaid() && status.newBalance == 3;
         },
         true},
        {"status of another type", "/token/recharge/A1/status",
         R"({"code":0,"message":"ok","data":{"status":1}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> {
             co_return (co_await s.checkRechargeStatus("A1")).isPaid();
         },
         false},
        {"weekly usage as an object", "/token/usage/weekly", R"({"code":0,"message":"ok","data":{}})",
         [](TokenAPIService& s) -> QCoro::Task<bool> { co_return (co_await s.getWeeklyUsage()).isEmpty(); },
         false},
        {"weekly usage with fractional tokens", "/token/usage/weekly",
         R"({"code":0,"message":"ok","data":[{"date":"2024-03-05","tokens":1.5}]})",
         [](TokenAPIService& s) -> QCoro::Task<bool> { co_return (co_await s.getWeeklyUsage()).size() == 1; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases script the same route, so the service is cleared before the next reply is
        // set.
        dev.reset();
        reply(c.path, c.body);
        if (c.succeeds) {
            EXPECT_TRUE(test::await(c.call(tokens)));
        } else {
            const auto error = errorOf(c.call(tokens));
            // A fatal assertion, because the next line dereferences the optional. It ends the
            // whole test, so later cases don't run after such a failure.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), APIError::Kind::decodingError);
        }
    }
}

TEST_F(TokenAPIServiceTest, TransportFailuresComeFromTheClient) {
    reply("/token/balance", "oops", 500);
    auto error = errorOf(tokens.getBalance());
    ASSERT_TRUE(error);
    // For a plain HTTP failure the text joins the status and the raw body, which here is not JSON
    // and so can't have been decoded as an envelope.
    EXPECT_EQ(error->displayText(), "HTTP 500: oops");
    reply("/token/recharge", "{}", 401);
    error = errorOf(tokens.createRecharge("basic"));
    ASSERT_TRUE(error);
    // A 401 is recognised by its status. Had the body "{}" been judged instead, the missing data
    // would have given a decodingError.
    EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
}

// Follows one order through its life: created, pending, paid, then visible in the balance and the
// ledger. The steps build on each other, as the order number from the first reply is used by the
// ones after it.
TEST_F(TokenAPIServiceTest, RechargeSendsThePackageAndCreatesAPendingOrder) {
    const RechargeResponse order = test::await(tokens.createRecharge("standard"));
    EXPECT_FALSE(order.orderNo.isEmpty());
    EXPECT_TRUE(order.qrUrl.startsWith("weixin://wxpay/"));
    EXPECT_DOUBLE_EQ(order.amountYuan, 39.9);
    const auto requests = dev.requests("/api/v1/token/recharge");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    // Comparing the whole object also catches an extra key in the body, which a check of packageId
    // alone would miss.
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object(), QJsonObject({{"packageId", "standard"}}));

    EXPECT_EQ(test::await(tokens.checkRechargeStatus(order.orderNo)).status, "pending");
    ASSERT_TRUE(dev.payOrder(order.orderNo));
    const RechargeStatusResponse paid = test::await(tokens.checkRechargeStatus(order.orderNo));
    EXPECT_TRUE(paid.isPaid());
    // The starting 1250000 plus the 500000 tokens of this package give 1750000, and the balance
    // route must report the same figure. The purchase raises the ledger from 3 entries to 4 and
    // stands first.
    EXPECT_EQ(paid.newBalance, 1750000);
    EXPECT_EQ(test::await(tokens.getBalance()).totalBalance, 1750000);
    const auto ledger = test::await(tokens.getTransactions());
    ASSERT_EQ(ledger.size(), 4);
    EXPECT_EQ(ledger[0].type, "purchase");
    EXPECT_EQ(ledger[0].amount, 500000);
    EXPECT_EQ(ledger[0].description, "购买 标准版");

    // An unknown package shows up as a decodingError, not as an httpError, in line with the rule
    // that payload calls look at data and not at code.
    EXPECT_EQ(errorOf(tokens.createRecharge("no-such-package"))->kind(), APIError::Kind::decodingError);
}

TEST_F(TokenAPIServiceTest, OrderNumberTravelsAsOneSegment) {
    // Each number holds something an address could misread: "#" would start a fragment, "?" a
    // query, and "../" would climb the path. "%2E%2E" is literal text, so its percent signs must
    // be encoded too, or decoding once would turn it into "..".
    const char* const numbers[] = {"a#x",    "WX/2024/001", "../../user/profile?",
                                   "订单 1", "50%off",      "a?b=c&d",
                                   "a.b",    "..a",         "x;y=1",
                                   "+plus+", "%2E%2E",      "tab\there"};
    for (const char* raw : numbers) {
        const QString number = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        dev.reset();
        dev.setNextOrderNo(number);
        const RechargeResponse order = test::await(tokens.createRecharge("basic"));
        // Confirms that the number survived the JSON reply, so a mismatch further down can only
        // come from building the address.
        ASSERT_EQ(order.orderNo, number);

        EXPECT_EQ(test::await(tokens.checkRechargeStatus(order.orderNo)).status, "pending");
        ASSERT_TRUE(dev.payOrder(number));
        EXPECT_TRUE(test::await(tokens.checkRechargeStatus(order.orderNo)).isPaid());

        const auto requests = dev.requests();
        // The creation and the two status checks make three. Marking the order as paid is not in
        // the log, and the loop starts at 1 to skip the POST.
        ASSERT_EQ(requests.size(), 3);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(requests[i].method, "GET");
            // The logged path is already decoded, so it can't show how the number was sent. The
            // raw target below is needed for that.
            EXPECT_EQ(requests[i].path, "/api/v1/token/recharge/" + number + "/status");
            const QString target = requests[i].target;
            ASSERT_TRUE(target.startsWith("/api/v1/token/recharge/") && target.endsWith("/status"))
                << target.toStdString();
            // The prefix "/api/v1/token/recharge/" has 23 characters and "/status" has 7. For a
            // target of 33 characters this takes 33 - 23 - 7 = 3 characters from position 23,
            // which is the order number as it was sent.
            const QString segment = target.mid(23, target.size() - 23 - 7);
            EXPECT_FALSE(segment.contains('/')) << target.toStdString();
            EXPECT_FALSE(segment.contains('?')) << target.toStdString();
            EXPECT_EQ(QUrl::fromPercentEncoding(segment.toUtf8()), number);
        }
    }
}

TEST_F(TokenAPIServiceTest, DotAndEmptyOrderNumbersAreRefusedUnsent) {
    // These can't be sent as a segment: an empty one leaves "//" in the path, and "." and ".." are
    // removed when a path is normalised, so ".." would lead to "/token/status". Percent-encoding
    // doesn't help, since "%2E" counts as a dot there.
    for (const char* number : {"", ".", ".."}) {
        SCOPED_TRACE(number);
        dev.reset();
        const auto error = errorOf(tokens.checkRechargeStatus(QString::fromLatin1(number)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::invalidURL);
        // The log was emptied by the reset above, so an empty list proves that the refusal
        // happened before sending.
        EXPECT_TRUE(dev.requests().isEmpty());
    }
}

// This call has no payload to return, so data may be null, an object or a number. Code 0 means
// success, and another code becomes an httpError that carries the service's code and message, as
// in "HTTP 1001: ...".
TEST_F(TokenAPIServiceTest, PasswordChangeIsJudgedByCode) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
        // An empty optional means that the change must succeed.
        std::optional<APIError::Kind> error;
        // Left empty where the wording is not compared, as for the reply without a message, which
        // must fail to decode even though its code is 0.
        QString text;
    } cases[] = {
        {"code 0, data null", 200, R"({"code":0,"message":"ok","data":null})", std::nullopt, {}},
        {"code 0, data an object",
         200,
         R"({"code":0,"message":"ok","data":{"changedAt":"now"}})",
         std::nullopt,
         {}},
        {"code 0, data a number", 200, R"({"code":0,"message":"ok","data":7})", std::nullopt, {}},
        {"code 1001", 200, R"({"code":1001,"message":"原密码错误","data":null})", APIError::Kind::httpError,
         "HTTP 1001: 原密码错误"},
        {"code 1001 with data", 200, R"({"code":1001,"message":"原密码错误","data":{"a":1}})",
         APIError::Kind::httpError, "HTTP 1001: 原密码错误"},
        {"HTTP 401", 401, R"({"code":0,"message":"ok"})", APIError::Kind::unauthorized,
         "认证过期，请重新登录"},
        {"no message", 200, R"({"code":0})", APIError::Kind::decodingError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev.reset();
        reply("/user/change-password", c.body, c.status);
        if (!c.error) {
            EXPECT_NO_THROW(test::await(tokens.changePassword("old", "new")));
            continue;
        }
        const auto error = errorOf(tokens.changePassword("old", "new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), *c.error);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(error->displayText(), c.text);
        }
    }
}

TEST_F(TokenAPIServiceTest, DevServiceChecksTheOldPassword) {
    const auto wrong = errorOf(tokens.changePassword("wrong", "n3w pässword"));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->kind(), APIError::Kind::httpError);
    EXPECT_NE(wrong->code(), 0);
    EXPECT_EQ(wrong->message(), "原密码错误");

    EXPECT_NO_THROW(test::await(tokens.changePassword("kavoro123", "n3w pässword")));
    const auto requests = dev.requests("/api/v1/user/change-password");
    ASSERT_EQ(requests.size(), 2);
    // The first logged request is the refused attempt, so the accepted one is at index 1. The
    // non-ASCII password has to come through the JSON body unchanged.
    EXPECT_EQ(QJsonDocument::fromJson(requests[1].body).object(),
              QJsonObject({{"oldPassword", "kavoro123"}, {"newPassword", "n3w pässword"}}));
    EXPECT_TRUE(errorOf(tokens.changePassword("kavoro123", "x")));
    // Proves that the new password is in force and puts the earlier one back, since other tests
    // use it on the same shared process.
    EXPECT_NO_THROW(test::await(tokens.changePassword("n3w pässword", "kavoro123")));
}

// As on the real service, every route of the account needs a session token that the service
// issued and that has not been signed out.
TEST_F(TokenAPIServiceTest, TheAccountRoutesNeedAValidSessionToken) {
    // The order is made while the fixture's session is still valid, because the sessions below
    // begin by taking the token away.
    const QString orderNo = test::await(tokens.createRecharge("basic")).orderNo;
    const struct {
        const char* name;
        std::function<QCoro::Task<void>(TokenAPIService&)> call;
    } routes[] = {
        {"balance", [](TokenAPIService& s) -> QCoro::Task<void> { co_await s.getBalance(); }},
        {"packages", [](TokenAPIService& s) -> QCoro::Task<void> { co_await s.getPackages(); }},
        {"ledger", [](TokenAPIService& s) -> QCoro::Task<void> { co_await s.getTransactions(); }},
        {"weekly usage", [](TokenAPIService& s) -> QCoro::Task<void> { co_await s.getWeeklyUsage(); }},
        {"recharge", [](TokenAPIService& s) -> QCoro::Task<void> { co_await s.createRecharge("basic"); }},
        {"order status",
         [orderNo](TokenAPIService& s) -> QCoro::Task<void> { co_await s.checkRechargeStatus(orderNo); }},
        {"password change",
         [](TokenAPIService& s) -> QCoro::Task<void> {
             // Old and new are the same, so the accepted run leaves the password as it was.
             co_await s.changePassword("kavoro123", "kavoro123");
         }},
    };
    const struct {
        const char* name;
        // Puts the keychain into the state under test. The valid session comes last and signs in
        // again, because the earlier ones have removed or replaced the token.
        std::function<void()> session;
        bool accepted;
    } sessions[] = {
        {"no token", [this] { keychain.remove("auth_token"); }, false},
        {"a token never issued", [this] { keychain.save("auth_token", "tok-never-issued"); }, false},
        {"a token signed out",
         [this] {
             // The logout goes straight to the service, past the client, so the keychain still
             // holds the token afterwards. The routes then send a token that was once issued but
             // has ended.
             const QString token = dev.signIn(keychain);
             QNetworkAccessManager network;
             QNetworkRequest request(QUrl(dev.origin() + "/auth/logout"));
             request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
             // Declared after the network manager, so it is destroyed before it. The manager is
             // the reply's parent and would otherwise delete it first, leaving this pointer to
             // delete it twice.
             std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray()));
             ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
         },
         false},
        {"the session's token", [this] { dev.signIn(keychain); }, true},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.name);
        session.session();
        for (const auto& route : routes) {
            SCOPED_TRACE(route.name);
            if (session.accepted) {
                EXPECT_NO_THROW(test::await(route.call(tokens)));
                continue;
            }
            const auto error = errorOf(route.call(tokens));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
        }
    }
}
