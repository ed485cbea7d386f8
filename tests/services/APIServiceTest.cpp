/*
 * Runs APIService against a local development server process and checks which requests leave it
 * and what the replies turn into. A test usually sets the reply for a path, awaits a call, then
 * looks at the outcome or at the requests the server recorded. A call ends in an envelope or in an
 * APIError, whose kind tells transport, HTTP status, decoding and URL failures apart. Test and
 * service use the same keychain, so a token saved by the test appears in later requests.
 */
#include "services/APIService.h"

#include "support/DevServiceProcess.h"
#include "support/TestKeychain.h"
#include "support/TestSupport.h"
#include "utilities/DisplayText.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace std::chrono_literals;
using Reply = test::DevServiceProcess::Reply;
using Envelope = APIResponse<QJsonObject>;

namespace {

class APIServiceTest : public ::testing::Test {
protected:
    test::DevServiceProcess& dev = test::DevServiceProcess::shared();
    test::TestKeychain keychain;
    // Must stay below dev and keychain: members are initialised in order of declaration and the
    // service is built from both. Paths are appended to the base, so get("/case") asks for
    // /api/v1/case.
    APIService api{dev.origin() + "/api/v1", keychain};

    // The outcome of a GET: the envelope, or the error it threw.
    std::variant<Envelope, APIError> get(const QString& path) {
        // APIError alone is turned into a value; another exception passes through and fails the
        // test.
        try {
            return test::await(api.get<Envelope>(path));
        } catch (const APIError& e) {
            return e;
        }
    }
};

// On an unexpected success this records a failure and still returns an error, so the caller's next
// checks can run without a bad variant access.
APIError errorOf(const std::variant<Envelope, APIError>& outcome) {
    if (!std::holds_alternative<APIError>(outcome)) {
        ADD_FAILURE() << "the call succeeded";
        return APIError::invalidResponse();
    }
    return std::get<APIError>(outcome);
}

} // namespace

TEST_F(APIServiceTest, RepliesBecomeEnvelopesOrErrors) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<APIError::Kind> error; // nothing: an envelope
        QString displayText;                 // of the error
        int code = 0;
        bool hasData = false;
    };
    // The status is judged before the body: 401 is unauthorized although its JSON is valid. With
    // status 200 a non-zero code such as 3 is still an envelope, so callers have to look at code
    // themselves. A null data counts as absent, while an array in place of the object is a
    // decoding error, as is "0" for the number 0.
    const Case cases[] = {
        {"401 with a JSON body", 401, R"({"code":0,"message":"ok"})", APIError::Kind::unauthorized,
         "认证过期，请重新登录"},
        {"500 with text", 500, "upstream down", APIError::Kind::httpError, "HTTP 500: upstream down"},
        {"500 with invalid UTF-8", 500, "\xff\xfe\xfd", APIError::Kind::httpError, "HTTP 500: "},
        {"204 empty", 204, "", APIError::Kind::decodingError, {}},
        {"code 3 without data", 200, R"({"code":3,"message":"余额不足"})", std::nullopt, {}, 3, false},
        {"missing message", 200, R"({"code":0,"data":{}})", APIError::Kind::decodingError, {}},
        {"missing code", 200, R"({"message":"ok"})", APIError::Kind::decodingError, {}},
        {"code as text", 200, R"({"code":"0","message":"ok"})", APIError::Kind::decodingError, {}},
        {"data null", 200, R"({"code":0,"message":"ok","data":null})", std::nullopt, {}, 0, false},
        {"data of the wrong type",
         200,
         R"({"code":0,"message":"ok","data":[1]})",
         APIError::Kind::decodingError,
         {}},
        {"data present", 200, R"({"code":0,"message":"ok","data":{"a":1}})", std::nullopt, {}, 0, true},
        {"HTML page", 200, "<html>hi</html>", APIError::Kind::decodingError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.setReply({.path = "/api/v1/case", .status = c.status, .body = c.body});
        const auto outcome = get("/case");
        if (c.error) {
            const APIError e = errorOf(outcome);
            EXPECT_EQ(e.kind(), *c.error);
            // An empty text in the table means the exact wording is not compared; decoding errors
            // are then held to their prefix below.
            if (!c.displayText.isEmpty()) {
                EXPECT_EQ(e.displayText(), c.displayText);
            }
            if (e.kind() == APIError::Kind::decodingError) {
                EXPECT_TRUE(e.displayText().startsWith("数据解析错误: ")) << e.displayText().toStdString();
            }
        } else {
            // The streamed errorOf is evaluated only when the assertion fails, so it adds no
            // failure for a good envelope.
            ASSERT_TRUE(std::holds_alternative<Envelope>(outcome))
                << errorOf(outcome).displayText().toStdString();
            const Envelope& envelope = std::get<Envelope>(outcome);
            EXPECT_EQ(envelope.code, c.code);
            EXPECT_EQ(envelope.data.has_value(), c.hasData);
        }
    }
}

TEST_F(APIServiceTest, GetSendsJsonContentTypeAndTheBearerTokenWhenSignedIn) {
    dev.setReply({.path = "/api/v1/who", .body = R"({"code":0,"message":"ok"})"});
    get("/who");
    // The service was built before this token existed, so the second request can carry it only if
    // the keychain is read after construction.
    keychain.save("auth_token", "tok-123");
    get("/who");

    const auto requests = dev.requests("/api/v1/who");
    ASSERT_EQ(requests.size(), 2);
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.headers.value("content-type"), "application/json");
        EXPECT_TRUE(r.body.isEmpty());
    }
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
    EXPECT_EQ(requests[1].headers.value("authorization"), "Bearer tok-123");
}

// The token stays with the account service: a redirect to another origin (another port of the
// same host) is refused, one within the origin is followed with the token.
TEST_F(APIServiceTest, TheBearerTokenNeverFollowsARedirectToAnotherOrigin) {
    test::DevServiceProcess elsewhere;
    keychain.save("auth_token", "tok-secret");
    const QByteArray ok = R"({"code":0,"message":"ok"})";
    dev.setReply(
        {.path = "/api/v1/moved", .status = 302, .headers = {{"Location", elsewhere.origin() + "/steal"}}});
    dev.setReply({.path = "/api/v1/inside",
                  .status = 302,
                  .headers = {{"Location", dev.origin() + "/api/v1/target"}}});
    dev.setReply({.path = "/api/v1/target", .body = ok});
    elsewhere.setReply({.path = "/steal", .body = ok});

    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        std::variant<Envelope, APIError> outcome = APIError::invalidResponse();
        try {
            outcome = QByteArray(method) == "GET" ? test::await(api.get<Envelope>("/moved"))
                                                  : test::await(api.post<Envelope>("/moved", QJsonObject{}));
        } catch (const APIError& e) {
            outcome = e;
        }
        // A refused redirect surfaces as a network error, not as an HTTP error with status 302.
        EXPECT_EQ(errorOf(outcome).kind(), APIError::Kind::networkError);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    EXPECT_EQ(test::await(api.get<Envelope>("/inside")).message, "ok");
    const auto followed = dev.requests("/api/v1/target");
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0].headers.value("authorization"), "Bearer tok-secret");
}

TEST_F(APIServiceTest, PostSendsCompactJson) {
    dev.setReply({.path = "/api/v1/user/change-password", .body = R"({"code":0,"message":"ok"})"});
    const auto envelope = test::await(api.post<Envelope>(
        "/user/change-password", QJsonObject{{"oldPassword", "a b"}, {"newPassword", "c"}}));
    EXPECT_EQ(envelope.message, "ok");
    const auto requests = dev.requests("/api/v1/user/change-password");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    // QJsonObject keeps its keys sorted, so newPassword comes first although the call names
    // oldPassword first. Compact form has no spaces outside the values.
    EXPECT_EQ(requests[0].body, R"({"newPassword":"c","oldPassword":"a b"})");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
}

TEST_F(APIServiceTest, APathThatFormsNoURLSendsNothing) {
    // A raw space, a raw quote and a percent sign without two hex digits: these must be refused,
    // not silently encoded or repaired.
    for (const char* path : {"/bad path", "/a\"b", "/x%zz"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(errorOf(get(path)).kind(), APIError::Kind::invalidURL);
        EXPECT_EQ(errorOf(get(path)).displayText(), "无效的 URL");
    }
    EXPECT_TRUE(dev.requests().isEmpty());
}

TEST_F(APIServiceTest, TransportFailuresAreNetworkErrors) {
    // A port on which nobody listens.
    QTcpServer probe;
    // Listening makes the system pick a free port; once the probe is closed, connections to that
    // number are refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    APIService closed(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port), keychain);
    try {
        test::await(closed.get<Envelope>("/x"));
        FAIL() << "no error";
    } catch (const APIError& e) {
        EXPECT_EQ(e.kind(), APIError::Kind::networkError);
        EXPECT_TRUE(e.displayText().startsWith("网络错误: "));
    }
}

TEST_F(APIServiceTest, StoppingAnAwaitedCallEndsItAsNetworkError) {
    dev.setReply({.path = "/api/v1/slow", .body = R"({"code":0,"message":"ok"})", .delayMs = 20000});
    std::stop_source stop;
    // The timer needs a running event loop, so the stop arrives while await processes events. The
    // reply is held back for 20000 ms, so an end below 5000 ms shows that the stop ended the call.
    QTimer::singleShot(200, [&] { stop.request_stop(); });
    QElapsedTimer timer;
    timer.start();
    try {
        test::await(api.get<Envelope>("/slow", stop.get_token()));
        FAIL() << "no error";
    } catch (const APIError& e) {
        EXPECT_EQ(e.kind(), APIError::Kind::networkError);
    }
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(APIServiceTest, NoCallOutlastsItsLimitEvenWhileBytesKeepArriving) {
    // The reply trickles in, so no pause ever reaches the transfer limit; the call limit ends it.
    APIService limited(dev.origin() + "/api/v1", keychain, 1500ms, 1000ms);
    dev.setReply({.path = "/api/v1/trickle", .body = QByteArray(200, ' '), .trickleMs = 100});
    QElapsedTimer timer;
    timer.start();
    try {
        test::await(limited.get<Envelope>("/trickle"));
        FAIL() << "no error";
    } catch (const APIError& e) {
        EXPECT_EQ(e.kind(), APIError::Kind::networkError);
    }
    // The transfer limit is 1000 ms, so an end at 1400 ms or later points to the call limit of
    // 1500 ms; the 100 ms between them allow for timer inaccuracy.
    EXPECT_GE(timer.elapsed(), 1400);
    EXPECT_LT(timer.elapsed(), 4000);

    // A server that sends nothing at all is ended by the transfer limit.
    dev.setReply({.path = "/api/v1/silent", .body = "{}", .delayMs = 20000});
    // Here the call limit of 10000 ms lies far beyond the 3000 ms checked below, so it must be the
    // 500 ms without data that ends the call.
    APIService idle(dev.origin() + "/api/v1", keychain, 10000ms, 500ms);
    timer.restart();
    EXPECT_THROW(test::await(idle.get<Envelope>("/silent")), APIError);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(APIError, DisplayTexts) {
    EXPECT_EQ(APIError::httpError(3, "余额不足").displayText(), "HTTP 3: 余额不足");
    EXPECT_EQ(APIError::decodingError("bad").displayText(), "数据解析错误: bad");
    EXPECT_EQ(APIError::networkError("down").displayText(), "网络错误: down");
    EXPECT_EQ(APIError::invalidURL().displayText(), "无效的 URL");
    EXPECT_EQ(APIError::invalidResponse().displayText(), "无效的服务器响应");
    EXPECT_EQ(APIError::unauthorized().displayText(), "认证过期，请重新登录");

    // A body of 50 MB from a hostile service becomes a paragraph.
    const QString body(50 * 1024 * 1024, QLatin1Char('x'));
    const APIError error = APIError::httpError(500, body);
    // The cut applies to the body and not to the prefix: paragraphLimit - 1 characters of it
    // remain and the ellipsis follows.
    EXPECT_EQ(error.displayText(),
              "HTTP 500: " + body.left(DisplayText::paragraphLimit - 1) + DisplayText::ellipsis);
    // what() has to be bounded too and must not keep the raw body; 4 bytes is the most UTF-8 needs
    // for one character.
    EXPECT_LT(std::string(error.what()).size(), 4 * DisplayText::paragraphLimit);
}
