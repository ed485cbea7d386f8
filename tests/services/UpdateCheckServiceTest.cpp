/*
 * Checks how the update client signs its request, which replies it accepts as an offer and how it
 * behaves when the service can't be reached. The fixture fills an Environment with the service's
 * origin, the build's key and secret, a temporary directory and a clock it can move; tests alter
 * that environment and then run a check. An offer comes either from the development service, which
 * holds a package, or from a scripted reply. Refusals and failures both end as an empty result, so
 * several tests also look at the request log, the checking signal or the elapsed time.
 */
#include "services/UpdateCheckService.h"
#include "support/DevServiceProcess.h"
#include "support/TaskProbe.h"
#include "utilities/BuildSettings.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kavoro {
namespace {

using test::DevServiceProcess;

const QString kCheckPath = QStringLiteral("/api/v1/update/check");
constexpr qint64 kNow = 1'800'000'000;

// A port nobody listens on.
int closedPort() {
    // Listening on port 0 lets the system choose a free port. The server closes when the function
    // returns, so a connection to that number is then refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The updates in these tests are measured against build 12: an offer of build 13 is newer, while
// 12 and 3 are not.
class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no check works with paths
        // in a directory that doesn't exist.
        ASSERT_TRUE(dir.isValid());
        env.updateOrigin = service.origin();
        env.productKey = BuildSettings::current().productKey;
        env.signingSecret = BuildSettings::current().signingSecret;
        env.cacheDirectory = dir.filePath(QStringLiteral("cache"));
        env.temporaryDirectory = dir.path();
        env.bundleVersion = QStringLiteral("12");
        // The lambda reads the member when it is called, so a test can move now even after an
        // updater has been built from a copy of env.
        env.clock = [this] { return now; };
    }

    std::optional<AppVersionInfo> check() {
        // A new updater for each call picks up whatever the test has changed in env since the last
        // one. A test that needs the signal or several checks on one object builds its own.
        UpdateCheckService updater(env);
        return test::await(updater.checkForUpdates());
    }

    void reply(int status, const QByteArray& body) {
        service.setReply({.path = kCheckPath, .status = status, .body = body});
    }

    // shared() also clears the service, and the fixture is built anew for each test, so an offer
    // made by an earlier test is gone by the time the next one starts.
    DevServiceProcess& service = DevServiceProcess::shared();
    QTemporaryDir dir;
    UpdateCheckService::Environment env;
    // Starts at the real time because the service refuses a timestamp that is an hour old; a fixed
    // number would fail the signed checks.
    qint64 now = QDateTime::currentSecsSinceEpoch();
};

TEST_F(UpdateCheckTest, SignedCheckGetsTheOfferedUpdate) {
    // The file has to be complete and closed before it is offered, since the size and hash that
    // come back describe its content.
    QFile package(dir.filePath(QStringLiteral("package.zip")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("package bytes");
    package.close();
    const QJsonObject offered = service.offerUpdate({{"package_path", package.fileName()},
                                                     {"version", "1.2.0"},
                                                     {"build_number", 13},
                                                     {"release_notes", "<b>修复</b>"},
                                                     {"is_mandatory", true}});
    const auto offer = check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(offer->buildNumber, 13);
    EXPECT_EQ(offer->releaseNotes, QStringLiteral("<b>修复</b>"));
    // The client gets the service's own download path, not the local file name that was passed as
    // package_path.
    EXPECT_EQ(offer->downloadURL, DevServiceProcess::packagePath());
    // "package bytes" is 13 characters long. That it equals the build number is a coincidence.
    EXPECT_EQ(offer->fileSize, 13);
    EXPECT_EQ(offer->fileHash, offered.value("file_hash").toString());
    EXPECT_TRUE(offer->isMandatory);

    const auto requests = service.requests(kCheckPath);
    ASSERT_EQ(requests.size(), 1);
    const auto& request = requests.first();
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    // The number comes from bundleVersion, "12" in the fixture.
    EXPECT_EQ(request.query, QStringLiteral("build_number=12"));
    EXPECT_EQ(request.headers.value("x-product-key"), env.productKey);
    EXPECT_EQ(request.headers.value("x-timestamp"), QString::number(now));
    // Computed here independently of the client: HMAC-SHA256 over the product key directly
    // followed by the timestamp in decimal, keyed with the secret and written as lower-case hex.
    const QByteArray expected =
        QMessageAuthenticationCode::hash((env.productKey + QString::number(now)).toUtf8(), env.signingSecret,
                                         QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(request.headers.value("x-signature").toLatin1(), expected);
    // The update request stands apart from the user's session: it carries the signature but no
    // session token, and being a GET without a body it has no content type.
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_FALSE(request.headers.contains("content-type"));
    // The secret itself never travels.
    for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
        EXPECT_FALSE(it.value().contains(QString::fromUtf8(env.signingSecret))) << it.key().toStdString();
    EXPECT_FALSE(request.query.contains(QString::fromUtf8(env.signingSecret)));
}

TEST_F(UpdateCheckTest, AResetOrAnEmptyOfferWithdrawsTheOffer) {
    QFile package(dir.filePath(QStringLiteral("package.zip")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.close();
    service.offerUpdate({{"package_path", package.fileName()}, {"build_number", 13}});
    // Without this successful check, the empty results below could have another cause than the
    // withdrawal. The zero-byte package is enough for an offer.
    ASSERT_TRUE(check());
    service.offerUpdate({});
    EXPECT_FALSE(check());
    service.offerUpdate({{"package_path", package.fileName()}, {"build_number", 13}});
    // Called for its effect, not its result: fetching the shared process clears it, which must
    // withdraw the offer just made.
    DevServiceProcess::shared();
    EXPECT_FALSE(check());
}

// As a real update service: a package is offered only to builds older than its own.
TEST_F(UpdateCheckTest, TheDevServiceOffersThePackageOnlyToOlderBuilds) {
    QFile package(dir.filePath(QStringLiteral("package.zip")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.close();
    service.offerUpdate({{"package_path", package.fileName()}, {"build_number", 13}});
    const struct {
        const char* query;
        bool offered;
    } cases[] = {
        {"build_number=1", true},   {"build_number=12", true}, {"build_number=13", false},
        {"build_number=14", false}, {"build_number=x", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        int status = 0;
        // Asks the service directly, because the client drops builds that are not newer by itself
        // and would hide a wrong answer.
        const QByteArray body =
            service.fetch(kCheckPath + QStringLiteral("?") + QString::fromLatin1(c.query), &status,
                          UpdateCheckService::signedHeaders(env.productKey, env.signingSecret,
                                                            QDateTime::currentSecsSinceEpoch()));
        EXPECT_EQ(status, 200);
        const QJsonObject data = QJsonDocument::fromJson(body).object().value("data").toObject();
        // toBool() gives false for a missing value too, so the type is checked first; otherwise a
        // malformed answer would pass as "no update".
        ASSERT_TRUE(data.value("has_update").isBool()) << body.toStdString();
        EXPECT_EQ(data.value("has_update").toBool(), c.offered);
        EXPECT_EQ(data.contains("build_number"), c.offered);
    }
}

TEST_F(UpdateCheckTest, TheSameSecondGivesTheSameSignature) {
    UpdateCheckService updater(env);
    test::await(updater.checkForUpdates());
    test::await(updater.checkForUpdates());
    // The same updater is used for all three checks, so the later timestamp shows that the clock
    // is read at each check and not once at construction.
    ++now;
    test::await(updater.checkForUpdates());
    const auto requests = service.requests(kCheckPath);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].headers.value("x-timestamp"), requests[1].headers.value("x-timestamp"));
    EXPECT_EQ(requests[0].headers.value("x-signature"), requests[1].headers.value("x-signature"));
    EXPECT_EQ(requests[2].headers.value("x-timestamp").toLongLong(),
              requests[0].headers.value("x-timestamp").toLongLong() + 1);
    EXPECT_NE(requests[2].headers.value("x-signature"), requests[0].headers.value("x-signature"));
}

TEST_F(UpdateCheckTest, SignedHeadersAreTheKeyFollowedByTheTimestamp) {
    const auto headers = UpdateCheckService::signedHeaders(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                           "secret", 1700000000);
    EXPECT_EQ(headers.value("X-Product-Key"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(headers.value("X-Timestamp"), "1700000000");
    // Key and timestamp are joined without a separator, here as "...cdef" followed by
    // "1700000000". A separator on either side would change the signature.
    EXPECT_EQ(headers.value("X-Signature"),
              QMessageAuthenticationCode::hash("0123456789abcdef0123456789abcdef1700000000", "secret",
                                               QCryptographicHash::Sha256)
                  .toHex());
    // Rules out a further header, which could otherwise travel unnoticed.
    EXPECT_EQ(headers.size(), 3);
}

TEST_F(UpdateCheckTest, TheServiceRefusesAnotherSecretKeyOrAnOldTimestamp) {
    QFile package(dir.filePath(QStringLiteral("package.zip")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.close();
    service.offerUpdate({{"package_path", package.fileName()}, {"build_number", 13}});
    ASSERT_TRUE(check());

    // One value is changed at a time and put back before the next, so each refusal has a single
    // cause. The check above has shown that the unchanged values are accepted.
    const auto secret = env.signingSecret;
    env.signingSecret = "0000000000000000000000000000000000000000000000000000000000000000";
    EXPECT_FALSE(check());
    env.signingSecret = secret;
    env.productKey = QStringLiteral("ffffffffffffffffffffffffffffffff");
    EXPECT_FALSE(check());
    env.productKey = BuildSettings::current().productKey;
    // Moves the clock back one hour. The signature still matches its timestamp, so only the age is
    // left to refuse.
    now -= 3600;
    EXPECT_FALSE(check());
}

struct BuildVersionCase {
    const char* name;
    // A QVariant, so that a missing version and one that isn't text can be tested beside ordinary
    // strings.
    QVariant value;
    std::optional<QString> sent; // the build number in the query, or no request
};

class UpdateCheckBuildVersionTest : public UpdateCheckTest,
                                    public testing::WithParamInterface<BuildVersionCase> {};

TEST_P(UpdateCheckBuildVersionTest, SendsTheCurrentBuildNumber) {
    const BuildVersionCase& c = GetParam();
    SCOPED_TRACE(c.name);
    env.bundleVersion = c.value;
    UpdateCheckService updater(env);
    // Must be attached before the check, or the first change of the signal would be missed.
    QSignalSpy checking(&updater, &UpdateCheckService::isCheckingChanged);
    // Nothing is offered here, so the result is empty in every case. What tells the cases apart is
    // the request log and the number of signals.
    EXPECT_FALSE(test::await(updater.checkForUpdates()));
    const auto requests = service.requests(kCheckPath);
    if (c.sent) {
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().query, QStringLiteral("build_number=") + *c.sent);
        // Two changes, on and off again. A version that can't be used ends the check before it
        // starts, so there is neither a request nor a signal.
        EXPECT_EQ(checking.size(), 2);
    } else {
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_EQ(checking.size(), 0);
    }
    EXPECT_FALSE(updater.isChecking());
}

// The version is read as a number and written out again, so "+12" is sent as 12 and "007" as 7.
// Zero, negatives, spaces and dots are refused, as is 99999999999999999999, which is beyond 64
// bits. Test names are built from the index because the names of the cases contain spaces, which
// GoogleTest doesn't allow there.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckBuildVersionTest,
    testing::Values(BuildVersionCase{"plain", QStringLiteral("12"), QStringLiteral("12")},
                    BuildVersionCase{"plus sign", QStringLiteral("+12"), QStringLiteral("12")},
                    BuildVersionCase{"leading zero", QStringLiteral("007"), QStringLiteral("7")},
                    BuildVersionCase{"dotted", QStringLiteral("1.2"), std::nullopt},
                    BuildVersionCase{"zero", QStringLiteral("0"), std::nullopt},
                    BuildVersionCase{"negative", QStringLiteral("-3"), std::nullopt},
                    BuildVersionCase{"space", QStringLiteral(" 12"), std::nullopt},
                    BuildVersionCase{"sign alone", QStringLiteral("+"), std::nullopt},
                    BuildVersionCase{"overflow", QStringLiteral("99999999999999999999"), std::nullopt},
                    BuildVersionCase{"missing", QVariant(), std::nullopt},
                    BuildVersionCase{"not text", QVariant(qint64(12)), std::nullopt}),
    [](const testing::TestParamInfo<BuildVersionCase>& info) { return "Case" + std::to_string(info.index); });

struct ReplyCase {
    const char* name;
    int status;
    QByteArray body;
    bool offered;
};

class UpdateCheckReplyTest : public UpdateCheckTest, public testing::WithParamInterface<ReplyCase> {};

// Compares only whether there is an offer; the content of an accepted one is checked in the tests
// around it.
TEST_P(UpdateCheckReplyTest, TheOfferRule) {
    const ReplyCase& c = GetParam();
    SCOPED_TRACE(c.name);
    reply(c.status, c.body);
    EXPECT_EQ(check().has_value(), c.offered);
}

// An offer needs code 0, has_update true, a version and a numeric build_number above the running
// 12. The HTTP status plays no part: the same body is accepted with 500. Each of the refused
// replies breaks one of these conditions or isn't JSON, and ends as an empty result without an
// exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckReplyTest,
    testing::Values(
        ReplyCase{"offer", 200,
                  R"({"code":0,"data":{"has_update":true,"latest_version":"2","build_number":13}})", true},
        ReplyCase{"offer with status 500", 500,
                  R"({"code":0,"data":{"has_update":true,"latest_version":"2","build_number":13}})", true},
        ReplyCase{"an older build is ignored", 200,
                  R"({"code":0,"data":{"has_update":true,"latest_version":"0.9","build_number":3}})", false},
        ReplyCase{"the running build is ignored", 200,
                  R"({"code":0,"data":{"has_update":true,"latest_version":"1.2","build_number":12}})", false},
        ReplyCase{"no update", 200, R"({"code":0,"message":"ok","data":{"has_update":false}})", false},
        ReplyCase{"code not 0", 200,
                  R"({"code":1,"data":{"has_update":true,"latest_version":"2","build_number":13}})", false},
        ReplyCase{"data null", 200, R"({"code":0,"data":null})", false},
        ReplyCase{"data absent", 200, R"({"code":0})", false},
        ReplyCase{"no build number", 200, R"({"code":0,"data":{"has_update":true,"latest_version":"2"}})",
                  false},
        ReplyCase{"no version", 200, R"({"code":0,"data":{"has_update":true,"build_number":13}})", false},
        ReplyCase{"data without has_update", 200, R"({"code":0,"data":{"latest_version":"2"}})", false},
        ReplyCase{"build number as text", 200,
                  R"({"code":0,"data":{"has_update":true,"latest_version":"2","build_number":"2"}})", false},
        ReplyCase{"code missing", 200,
                  R"({"data":{"has_update":true,"latest_version":"2","build_number":13}})", false},
        ReplyCase{"not JSON", 200, "<html>gateway</html>", false}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(UpdateCheckTest, AbsentOptionalKeysTakeTheirDefaults) {
    // Covers two forms of absence: is_mandatory and release_notes are null, while the hash, size
    // and download address are not there at all. The unknown key must be ignored.
    reply(200, R"({"code":0,"data":{"has_update":true,"latest_version":"2.0","build_number":20,
                  "is_mandatory":null,"release_notes":null,"unknown":[1]}})");
    const auto offer = check();
    ASSERT_TRUE(offer);
    EXPECT_FALSE(offer->isMandatory);
    // In Qt a null and an empty QString compare equal, so this accepts either of them.
    EXPECT_EQ(offer->fileHash, QString());
    EXPECT_EQ(offer->fileSize, 0);
    EXPECT_EQ(offer->releaseNotes, QString());
    EXPECT_EQ(offer->downloadURL, QString());
}

TEST_F(UpdateCheckTest, EachOfferHasItsOwnId) {
    reply(200, R"({"code":0,"data":{"has_update":true,"latest_version":"2","build_number":13}})");
    // Both checks get the identical scripted reply, so the differing ids must be made on the
    // client's side and can't be used to tell whether two offers are the same update.
    const auto first = check();
    const auto second = check();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
}

TEST_F(UpdateCheckTest, AnUnreachableServiceOffersNothing) {
    env.updateOrigin = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    UpdateCheckService updater(env);
    QSignalSpy checking(&updater, &UpdateCheckService::isCheckingChanged);
    EXPECT_FALSE(test::await(updater.checkForUpdates()));
    // Exactly on and then off: the flag must be released after a failed connection too, or the
    // updater would seem busy for good. The size is asserted first because the lines below index
    // the list.
    ASSERT_EQ(checking.size(), 2);
    EXPECT_TRUE(checking.at(0).at(0).toBool());
    EXPECT_FALSE(checking.at(1).at(0).toBool());
}

TEST_F(UpdateCheckTest, AnOriginThatFormsNoAddressOffersNothing) {
    env.updateOrigin = QStringLiteral("not an origin");
    UpdateCheckService updater(env);
    QSignalSpy checking(&updater, &UpdateCheckService::isCheckingChanged);
    EXPECT_FALSE(test::await(updater.checkForUpdates()));
    // Unlike an unusable build number, an unusable origin is noticed after checking has begun, so
    // the signal still fires twice.
    EXPECT_EQ(checking.size(), 2);
    EXPECT_FALSE(updater.isChecking());
}

TEST_F(UpdateCheckTest, ASlowServiceIsGivenUpAfterTheRequestLimit) {
    env.requestLimit = std::chrono::milliseconds(300);
    // The scripted body holds no data and would give no offer anyway, so the empty result alone
    // proves nothing; the elapsed time does.
    service.setReply({.path = kCheckPath, .body = R"({"code":0})", .delayMs = 5000});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(check());
    // With a limit of 300 ms against a delay of 5000 ms, finishing in under 4 seconds shows that
    // the answer wasn't awaited, and still leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

} // namespace
} // namespace kavoro
