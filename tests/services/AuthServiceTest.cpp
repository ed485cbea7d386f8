/*
 * Runs AuthService through sign-in hand-backs, restore at construction, the token check, account
 * switches and sign-out, and compares what each leaves in the keychain and the settings. The
 * fixture wires every service it builds to the same keychain, settings and temporary home, so
 * building a second AuthService in a test plays the next launch. Sign-in tests plant a pending
 * state, then pass a hand-back URL to handleCallback, which accepts it only if its state matches
 * the stored one. Account requests go to a shared dev service process that records them and can be
 * given fixed replies, so cases that count requests mostly reset it first.
 */
#include "services/AuthService.h"

#include "support/DevServiceProcess.h"
#include "support/RefusingSecretStore.h"
#include "support/TestKeychain.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kavoro;
using Reply = test::DevServiceProcess::Reply;

namespace {

// GoogleTest builds a new fixture for each test, so keychain, settings and home start fresh, while
// the dev service is one process for all tests. Inside a test that loops over a table nothing is
// renewed, so each loop puts back by hand the items its checks depend on.
class AuthServiceTest : public ::testing::Test {
protected:
    // The script appends one line per call, its arguments followed by the state of the file, for
    // example "openclaw present". Both paths go in through one two-argument arg() call, so a
    // percent sign in the first path is not taken for a placeholder.
    void SetUp() override {
        // Stands in for pkill: records its argument and whether the agent's configuration
        // file was still there when it ran.
        home.write("bin/pkill",
                   QStringLiteral("#!/bin/sh\nif [ -e '%1' ]; then s=present; else s=absent; fi\n"
                                  "echo \"$* $s\" >> '%2'\n")
                       .arg(configFile(), home.filePath("pkill.log"))
                       .toUtf8(),
                   true);
    }

    // Only the account origin, which the token check uses, is replaced by `origin`; the login
    // origin stays the dev service. The environment holds pointers to the fixture's keychain and
    // settings, so a service built from it must not outlive the test.
    AuthService::Environment environment(const QString& origin = {}) {
        AuthService::Environment env;
        env.keychain = &keychain;
        env.defaults = &defaults.settings();
        env.accountOrigin = origin.isEmpty() ? dev.origin() : origin;
        env.loginOrigin = dev.origin();
        env.homeDirectory = home.path();
        env.pkillPath = home.filePath("bin/pkill");
        return env;
    }

    // A login started `age` ago with this state, as makeLoginURL leaves it.
    void pendLogin(const QString& state, std::chrono::seconds age = std::chrono::seconds(0)) {
        defaults->setValue("oauth_state", state);
        // The age is subtracted from now, so a negative age stores an issue time in the future:
        // -24 h becomes a login issued tomorrow.
        defaults->setValue("oauth_state_issued", QDateTime::currentSecsSinceEpoch() - age.count());
    }

    QString configFile() const { return home.filePath(".openclaw/openclaw.json"); }
    // A log that does not exist reads as an empty string, which the tests take to mean that pkill
    // was not called.
    QString pkillLog() const {
        QFile f(home.filePath("pkill.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Starts a service whose restore found the session, and waits for its token check.
    std::unique_ptr<AuthService> restoreAndCheck(const QString& origin = {}) {
        // The spy is attached after the constructor has returned, so this works only because the
        // check finishes later, from the event loop. If no signal comes within 10 s the test is
        // marked as failed, but the service is still returned and the caller goes on.
        auto auth = std::make_unique<AuthService>(environment(origin));
        QSignalSpy checked(auth.get(), &AuthService::tokenCheckFinished);
        EXPECT_TRUE(checked.wait(10000));
        return auth;
    }

    test::DevServiceProcess& dev = test::DevServiceProcess::shared();
    test::TestKeychain keychain;
    test::TemporarySettings defaults;
    test::TemporaryHome home;
};

} // namespace

// Each row starts from a keychain that already holds an API key and a display name, so the checks
// show both what a hand-back writes and what it leaves alone.
TEST_F(AuthServiceTest, HandBackParsing) {
    // The defaults let a refused row give only its URL. An apiKey left at "old-key" says that the
    // hand-back brought no key and the stored one must survive.
    struct Case {
        const char* url;
        bool accepted;
        const char* token = "";
        const char* userId = "";
        const char* displayName = "";
        const char* apiKey = "old-key"; // the keychain's item afterwards
    };
    // The rows fix the parsing rules. The first of repeated parameters wins, names are
    // case-sensitive but percent-decoded first, and neither scheme, host nor path decides
    // acceptance. "token=" is an empty token and is accepted, while a bare "token" counts as
    // missing. In values %2B and a literal + both give +, and %26 gives &, so a%2Bb+c%26d with its
    // second plus reads as a+b+c&d.
    const Case cases[] = {
        {"x-kavoro://auth?token=t1&user_id=u1&state=S", true, "t1", "u1", "", "old-key"},
        {"x-kavoro://auth?token=t1&api_key=k1&user_id=u1&display_name=Ann&state=S", true, "t1", "u1", "Ann",
         "k1"},
        {"x-kavoro://auth?token=&user_id=u1&state=S", true, "", "u1"},
        {"x-kavoro://auth?token=a&token=b&user_id=u1&user_id=u2&state=S", true, "a", "u1"},
        {"x-kavoro://auth?Token=x&token=y&user_id=u1&state=S", true, "y", "u1"},
        {"x-kavoro://auth?TOKEN=x&user_id=u1&state=S", false},
        {"x-kavoro://auth?%74oken=p&user_id=u1&state=S", true, "p", "u1"},
        {"x-kavoro://auth?token=a%2Bb+c%26d&user_id=u1&display_name=%E5%BC%A0%E4%B8%89&state=S", true,
         "a+b+c&d", "u1", "张三"},
        {"x-kavoro://auth/?token=t1&user_id=u1&state=S", true, "t1", "u1"},
        {"https://elsewhere.example/any/path?token=t1&user_id=u1&state=S", true, "t1", "u1"},
        {"x-kavoro://auth?token&user_id=u1&state=S", false},
        {"x-kavoro://auth?token=t1&state=S", false},
        {"x-kavoro://auth?user_id=u1&state=S", false},
        {"x-kavoro://auth", false},
        {"x-kavoro://auth?", false},
        {"x-kavoro://auth?token=t1&user_id=u1", false},
        {"x-kavoro://auth?token=t1&user_id=u1&state=OTHER", false},
        {"x-kavoro://auth?token=t1&user_id=u1&state=s", false},
        {"x-kavoro://auth?token=t1&user_id=u1&state", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        keychain.clear();
        keychain.save("user_api_key", "old-key");
        keychain.save("display_name", "old-name");
        // An accepted row uses up the state, so it has to be planted again for every row.
        pendLogin("S");
        AuthService auth(environment());
        QSignalSpy activated(&auth, &AuthService::activationRequested);
        auth.handleCallback(QUrl(QString::fromUtf8(c.url)));

        EXPECT_EQ(auth.isLoggedIn(), c.accepted);
        // Activation is asked for exactly once by an accepted hand-back and not at all by a
        // refused one.
        EXPECT_EQ(activated.size(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(auth.userId(), QString::fromUtf8(c.userId));
            EXPECT_EQ(auth.displayName(), QString::fromUtf8(c.displayName));
            EXPECT_EQ(keychain.get("auth_token"), QString::fromUtf8(c.token));
            EXPECT_EQ(keychain.get("user_id"), QString::fromUtf8(c.userId));
            EXPECT_EQ(keychain.get("user_api_key"), QString::fromUtf8(c.apiKey));
            // Without a name in the URL the stored item stays "old-name", although displayName()
            // above is already empty for this session. The test for an empty C string is its first
            // character being the terminator.
            EXPECT_EQ(keychain.get("display_name"),
                      *c.displayName ? QString::fromUtf8(c.displayName) : "old-name");
            EXPECT_EQ(defaults->value("lastUserId").toString(), QString::fromUtf8(c.userId));
            EXPECT_FALSE(defaults->contains("oauth_state"));
        } else {
            EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
            EXPECT_FALSE(defaults->contains("lastUserId"));
            // A hand-back refused here does not use up the state, so the login it belongs to can
            // still be completed.
            EXPECT_EQ(defaults->value("oauth_state").toString(), "S");
        }
        // Settings are not cleared between rows. An id left by an accepted row would break the
        // check in a refused row that none is stored.
        defaults->remove("lastUserId");
    }
}

// The first acceptance removes the stored state, so the same URL finds nothing to match the second
// time.
TEST_F(AuthServiceTest, AHandBackCannotBeReplayed) {
    const QUrl first("x-kavoro://auth?token=t1&user_id=u1&state=S");
    pendLogin("S");
    AuthService auth(environment());
    auth.handleCallback(first);
    ASSERT_TRUE(auth.isLoggedIn());
    // Signing out first is what makes the second call tell something: still signed in, the service
    // would look the same whether or not it took the URL again.
    auth.logout();
    auth.handleCallback(first);
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
}

TEST_F(AuthServiceTest, ASignInAfterAnUnfinishedSignOutIsKept) {
    // An earlier sign-out could not remove its session: what it left is gone with the next
    // sign-in, and the new session is restored at later launches.
    defaults->setValue("pendingSignOut", true);
    // The hand-back below brings no API key, and an ordinary sign-in would then keep the stored
    // one, as HandBackParsing shows. That it is gone afterwards is the work of the pending
    // sign-out.
    keychain.save("user_api_key", "old-key");
    pendLogin("S");
    {
        // The inner scope destroys this service before the next one is built on the same keychain
        // and settings, as between two launches.
        AuthService auth(environment());
        EXPECT_FALSE(auth.isLoggedIn());
        auth.handleCallback(QUrl("x-kavoro://auth?token=t2&user_id=u2&state=S"));
        ASSERT_TRUE(auth.isLoggedIn());
    }
    EXPECT_EQ(keychain.get("user_api_key"), std::nullopt);
    AuthService next(environment());
    // A restore that succeeds here shows that the pending sign-out is no longer applied to the new
    // session.
    EXPECT_TRUE(next.isLoggedIn());
    EXPECT_EQ(next.userId(), "u2");
}

// The age comes from the stored issue time, so a matching state alone is not enough: without a
// time, or with one a day ahead, the hand-back is refused as well.
TEST_F(AuthServiceTest, APendingLoginIsTakenBackOnlyWithinItsLifetime) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        std::optional<seconds> age; // nothing: no issue time stored
        bool accepted;
    };
    // Nine minutes pass and eleven do not, so the limit lies between them; the exact value is left
    // open. Minutes and hours convert to seconds without loss.
    const Case cases[] = {
        {"just started", seconds(0), true},
        {"nine minutes old", minutes(9), true},
        {"eleven minutes old", minutes(11), false},
        {"abandoned days ago", hours(72), false},
        {"without an issue time", std::nullopt, false},
        {"issued a day in the future", -hours(24), false},
    };
    const QUrl handBack("x-kavoro://auth?token=t1&user_id=u1&state=S");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain.clear();
        // Clearing everything matters for the row without an issue time, which would otherwise
        // find one stored by another row, and it keeps the last user id from carrying over.
        defaults->clear();
        if (c.age) {
            pendLogin("S", *c.age);
        } else {
            defaults->setValue("oauth_state", "S");
        }
        AuthService auth(environment());
        auth.handleCallback(handBack);
        EXPECT_EQ(auth.isLoggedIn(), c.accepted);
        EXPECT_EQ(keychain.get("auth_token").has_value(), c.accepted);
        // A refusal because of age removes the state, unlike the refusal of a wrong state in
        // HandBackParsing, which keeps it.
        EXPECT_FALSE(defaults->contains("oauth_state")) << "used or expired, the state is gone";
        EXPECT_FALSE(defaults->contains("oauth_state_issued"));
    }

    // An expired state left by an earlier run is removed at start, before any hand-back.
    defaults->clear();
    pendLogin("S", hours(1));
    // Construction alone must do this; no hand-back is passed to this service.
    AuthService restarted(environment());
    EXPECT_FALSE(defaults->contains("oauth_state"));
}

// The URL below carries the very state that makeLoginURL stored, so its refusal can only come from
// cancelLogin having removed it.
TEST_F(AuthServiceTest, LeavingTheLoginForgetsItsState) {
    AuthService auth(environment());
    const auto login = auth.makeLoginURL();
    ASSERT_TRUE(login);
    // Read before cancelLogin, after which the settings no longer hold it. The assertion below
    // keeps an empty state from making the later refusal meaningless.
    const QString state = defaults->value("oauth_state").toString();
    ASSERT_FALSE(state.isEmpty());
    EXPECT_TRUE(defaults->contains("oauth_state_issued"));
    auth.cancelLogin();
    EXPECT_FALSE(defaults->contains("oauth_state"));
    auth.handleCallback(QUrl("x-kavoro://auth?token=t1&user_id=u1&state=" + state));
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
}

// The session has to be stored before anything else about a sign-in takes effect. When storing
// fails, signInFailed is the only one of the three watched signals to fire, and the steps for a
// change of account do not run.
TEST_F(AuthServiceTest, AKeychainThatRefusesTheSessionSignsNobodyInAndSaysWhy) {
    test::RefusingSecretStore refusing;
    KeychainService locked(keychain.serviceName(), refusing);
    auto env = environment();
    env.keychain = &locked;
    // This id differs from the u1 in the hand-back, so a sign-in that went through would count as
    // a change of account and run pkill. Only with that set up do the checks at the end prove that
    // the clean-up was held back.
    defaults->setValue("lastUserId", "u0");
    home.write(".openclaw/openclaw.json", "{}");
    pendLogin("S");
    AuthService auth(env);
    QSignalSpy failed(&auth, &AuthService::signInFailed);
    QSignalSpy activated(&auth, &AuthService::activationRequested);
    QSignalSpy loggedIn(&auth, &AuthService::isLoggedInChanged);

    auth.handleCallback(QUrl("x-kavoro://auth?token=t1&api_key=k1&user_id=u1&display_name=A&state=S"));
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(loggedIn.size(), 0);
    EXPECT_EQ(activated.size(), 0);
    ASSERT_EQ(failed.size(), 1);
    // The signal's arguments are the title, the explanation for the user and the technical cause,
    // in this order.
    EXPECT_EQ(failed[0][0].toString(), "登录信息无法保存");
    // What happened and what to do in words; the keyring's own text only as the cause.
    const QString message = failed[0][1].toString();
    // Only the fragments that carry the advice are checked, so the wording between them may change
    // freely.
    for (const char* part : {"系统钥匙串", "没有登录", "解锁桌面的密钥环", "设置一个密钥环", "重新登录"})
        EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << message.toStdString();
    EXPECT_FALSE(message.contains("Cannot create")) << message.toStdString();
    EXPECT_EQ(failed[0][2].toString(), "技术原因：Cannot create an item in a locked collection");
    // Nothing of the other account's change happened: its agent keeps running and configured.
    EXPECT_EQ(defaults->value("lastUserId").toString(), "u0");
    EXPECT_FALSE(defaults->contains("needsReconfigureSoftware"));
    EXPECT_TRUE(QFile::exists(configFile()));
    EXPECT_EQ(pkillLog(), "");
    // The state is gone even though the sign-in failed, so trying again takes a new login and not
    // the same URL.
    EXPECT_FALSE(defaults->contains("oauth_state")) << "the hand-back was used";
}

// A change of account is a stored last user id that differs from the one signing in. With none
// stored there is nothing to differ from, so a first sign-in leaves the agent and its
// configuration alone.
TEST_F(AuthServiceTest, ChangeOfAccountCleanUp) {
    struct Case {
        const char* name;
        const char* lastUserId; // nullptr: none stored
        bool cleansUp;
    };
    const Case cases[] = {
        {"another account", "u-old", true},
        {"the same account", "u-new", false},
        {"first sign-in on this machine", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pkill script appends to its log, so lines from the first row would otherwise show up
        // in the rows that expect none. The configuration file is written again because the first
        // row's clean-up deletes it.
        QFile::remove(home.filePath("pkill.log"));
        home.write(".openclaw/openclaw.json", "{}");
        defaults->remove("needsReconfigureSoftware");
        if (c.lastUserId)
            defaults->setValue("lastUserId", c.lastUserId);
        else
            defaults->remove("lastUserId");
        pendLogin("S");

        AuthService auth(environment());
        // Attached after construction, so the count covers only what the hand-back causes.
        QSignalSpy switched(&auth, &AuthService::accountSwitchedChanged);
        auth.handleCallback(QUrl("x-kavoro://auth?token=t&user_id=u-new&state=S"));
        ASSERT_TRUE(auth.isLoggedIn());
        EXPECT_EQ(defaults->value("lastUserId").toString(), "u-new");
        EXPECT_EQ(auth.accountSwitched(), c.cleansUp);
        EXPECT_EQ(switched.size(), c.cleansUp ? 1 : 0);
        if (c.cleansUp) {
            // Both processes are stopped, in this order, before the file is removed.
            EXPECT_EQ(pkillLog(), "openclaw present\nollama present\n");
            EXPECT_FALSE(QFile::exists(configFile()));
            EXPECT_TRUE(defaults->value("needsReconfigureSoftware").toBool());
            EXPECT_EQ(switched.first().first().toBool(), true);
        } else {
            EXPECT_EQ(pkillLog(), "");
            EXPECT_TRUE(QFile::exists(configFile()));
            EXPECT_FALSE(defaults->contains("needsReconfigureSoftware"));
        }
    }
}

// The switch outlives the run that saw it until the software page acknowledges it, which sets
// the stored flag back to false.
TEST_F(AuthServiceTest, AnAccountSwitchIsKeptUntilAcknowledged) {
    // Set before the service is built, as an earlier run would leave it; the constructor has to
    // pick it up.
    defaults->setValue("needsReconfigureSoftware", true);
    AuthService auth(environment());
    QSignalSpy switched(&auth, &AuthService::accountSwitchedChanged);
    EXPECT_TRUE(auth.accountSwitched());

    auth.acknowledgeAccountSwitch();
    EXPECT_FALSE(auth.accountSwitched());
    EXPECT_TRUE(defaults->contains("needsReconfigureSoftware"));
    EXPECT_FALSE(defaults->value("needsReconfigureSoftware").toBool());
    ASSERT_EQ(switched.size(), 1);
    EXPECT_EQ(switched.first().first().toBool(), false);
    auth.acknowledgeAccountSwitch();
    EXPECT_EQ(switched.size(), 1) << "nothing changed";

    // A second switch before the page looked is still one switch.
    defaults->setValue("lastUserId", "u1");
    pendLogin("S");
    auth.handleCallback(QUrl("x-kavoro://auth?token=t&user_id=u2&state=S"));
    // The first hand-back consumed "S", so the second needs a pending state of its own.
    pendLogin("S2");
    auth.handleCallback(QUrl("x-kavoro://auth?token=t&user_id=u3&state=S2"));
    EXPECT_TRUE(auth.accountSwitched());
    // One signal came from the acknowledgement and one from the change u1 to u2. The change u2 to
    // u3 found the switch already set and emitted nothing, though the last user id still moved on.
    EXPECT_EQ(switched.size(), 2);
    EXPECT_EQ(defaults->value("lastUserId").toString(), "u3");
}

TEST_F(AuthServiceTest, CleanUpGoesOnWhenPkillCannotStart) {
    defaults->setValue("lastUserId", "u-old");
    pendLogin("S");
    home.write(".openclaw/openclaw.json", "{}");
    auto env = environment();
    // A path that does not exist makes the start itself fail. Deleting the configuration and
    // setting the flag must not depend on pkill having run.
    env.pkillPath = home.filePath("no/such/pkill");
    AuthService auth(env);
    auth.handleCallback(QUrl("x-kavoro://auth?token=t&user_id=u-new&state=S"));
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_FALSE(QFile::exists(configFile()));
    EXPECT_TRUE(defaults->value("needsReconfigureSoftware").toBool());
}

// The constructor does the restoring, so isLoggedIn() already holds the answer before the token
// check has been answered. One half of a session, token or user id, is treated like none.
TEST_F(AuthServiceTest, RestoreNeedsBothTokenAndUserId) {
    struct Case {
        const char* token;
        const char* userId;
        bool signedIn;
    };
    const Case cases[] = {
        {"tok", "u1", true}, {"tok", nullptr, false}, {nullptr, "u1", false}, {nullptr, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.token ? "token" : "-") << " " << (c.userId ? "user" : "-"));
        dev.reset();
        keychain.clear();
        // A restore fills in a missing last user id, so the value from the first row has to go
        // before the rows that expect none.
        defaults->remove("lastUserId");
        if (c.token)
            keychain.save("auth_token", c.token);
        if (c.userId)
            keychain.save("user_id", c.userId);
        keychain.save("display_name", "Ann");

        AuthService auth(environment());
        EXPECT_EQ(auth.isLoggedIn(), c.signedIn);
        EXPECT_EQ(auth.userId(), c.signedIn ? "u1" : "");
        EXPECT_EQ(auth.displayName(), c.signedIn ? "Ann" : "");
        EXPECT_EQ(defaults->value("lastUserId").toString(), c.signedIn ? "u1" : "");
        // The check goes out only once the event loop runs. A fixed wait is used because three of
        // the rows expect no request, and there is no event to wait for in that case.
        test::spin(std::chrono::milliseconds(300));
        EXPECT_EQ(dev.requests("/auth/verify").size(), c.signedIn ? 1 : 0);
        // An incomplete session is ignored and not deleted: the token is still in the keychain.
        if (c.token && !c.userId) {
            EXPECT_EQ(keychain.get("auth_token"), QString("tok"));
        }
    }
}

TEST_F(AuthServiceTest, RestoreKeepsAnExistingLastUserId) {
    keychain.save("auth_token", "tok");
    keychain.save("user_id", "u1");
    defaults->setValue("lastUserId", "u0");
    AuthService auth(environment());
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_EQ(auth.displayName(), "");
    // Restoring writes the last user id only when there is none, so u0 stays although u1 is signed
    // in.
    EXPECT_EQ(defaults->value("lastUserId").toString(), "u0");
}

// In these rows the body decides and not the HTTP status. Only a JSON answer with a non-zero code
// and no data ends the session, even with status 500, whereas a 401 with an HTML page, an empty
// body or a code 1 that comes with a data object leaves the user signed in.
TEST_F(AuthServiceTest, TokenCheckOutcomes) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool staysSignedIn;
    };
    const Case cases[] = {
        {"code 0", 200, R"({"code":0,"data":{"userId":"u1","role":"user"}})", true},
        {"code 0 without data", 200, R"({"code":0})", true},
        {"code 1 with status 200", 200, R"({"code":1,"message":"expired"})", false},
        {"code 1 with status 500", 500, R"({"code":1})", false},
        {"status 401, not JSON", 401, "<html>Unauthorized</html>", true},
        {"code 1 with empty data", 200, R"({"code":1,"data":{}})", true},
        {"empty body", 200, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.reset();
        // Saved again for each row because a refused token empties the session from the keychain.
        keychain.save("auth_token", "tok-a");
        keychain.save("user_id", "u1");
        dev.setReply({.path = "/auth/verify", .status = c.status, .body = c.body});
        auto auth = restoreAndCheck();
        EXPECT_EQ(auth->isLoggedIn(), c.staysSignedIn);
        const auto verify = dev.requests("/auth/verify");
        ASSERT_EQ(verify.size(), 1);
        EXPECT_EQ(verify[0].method, "GET");
        EXPECT_EQ(verify[0].headers.value("authorization"), "Bearer tok-a");
        // The sign-out request may arrive after tokenCheckFinished, so it is polled for before its
        // header is read.
        if (!c.staysSignedIn) {
            // The refused token goes to the sign-out endpoint.
            ASSERT_TRUE(test::waitUntil([&] { return dev.requests("/auth/logout").size() == 1; }));
            EXPECT_EQ(dev.requests("/auth/logout")[0].headers.value("authorization"), "Bearer tok-a");
            EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
        }
    }
}

TEST_F(AuthServiceTest, TokenCheckAgainstTheRealServiceAndWithoutConnection) {
    // No fixed reply is set here, so the dev service judges the tokens itself: one it issued
    // passes and an unknown one is refused.
    keychain.save("auth_token", dev.issueToken("u1"));
    keychain.save("user_id", "u1");
    EXPECT_TRUE(restoreAndCheck()->isLoggedIn());

    keychain.save("auth_token", "never-issued");
    EXPECT_FALSE(restoreAndCheck()->isLoggedIn());

    // Listening without a port number lets the system pick a free one. Closing the socket again
    // leaves an address where a connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    keychain.save("auth_token", "tok");
    // The refusal just before signed the user out and removed this item, so both halves are stored
    // again.
    keychain.save("user_id", "u1");
    EXPECT_TRUE(restoreAndCheck(closed)->isLoggedIn());
}

// The verify and logout requests carry the token; a redirect to another origin must not.
TEST_F(AuthServiceTest, TheTokenNeverFollowsARedirectToAnotherOrigin) {
    // A second process has its own port and therefore counts as another origin.
    test::DevServiceProcess elsewhere;
    for (const char* path : {"/auth/verify", "/auth/logout"})
        dev.setReply({.path = path, .status = 302, .headers = {{"Location", elsewhere.origin() + path}}});
    // If the redirect were followed, this answer, a non-zero code without data, would sign the
    // user out. Staying signed in below is thus a second sign that it was not.
    elsewhere.setReply({.path = "/auth/verify", .body = R"({"code":401,"message":"gone"})"});
    keychain.save("auth_token", "tok-secret");
    keychain.save("user_id", "u1");

    auto auth = restoreAndCheck();
    EXPECT_TRUE(auth->isLoggedIn()) << "a refused redirect is a transport failure";
    auth->logout();
    ASSERT_TRUE(test::waitUntil([&] { return dev.requests("/auth/logout").size() == 1; }));
    // Gives a followed redirect time to reach the other process before its request list is
    // checked.
    test::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(dev.requests("/auth/verify").size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(AuthServiceTest, SignOutIsLocalFirstThenSendsTheStoredToken) {
    for (const char* key : {"api_key", "user_id", "display_name", "user_api_key"})
        keychain.save(key, QStringLiteral("v-") + key);
    // The loop above stored "v-user_id" as the user id, so the token is issued for that same id
    // and passes the check at start.
    const QString token = dev.issueToken("v-user_id");
    keychain.save("auth_token", token);
    defaults->setValue("lastUserId", "v-user_id");
    defaults->setValue("needsReconfigureSoftware", true);
    AuthService auth(environment());
    QSignalSpy checked(&auth, &AuthService::tokenCheckFinished);
    // The token check must be over before the reset below, or its verify request could arrive
    // later and be counted against logout().
    ASSERT_TRUE(checked.wait(10000));
    ASSERT_TRUE(auth.isLoggedIn());
    dev.reset();

    auth.logout();
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(auth.userId(), "");
    EXPECT_EQ(auth.displayName(), "");
    for (const char* key : {"auth_token", "api_key", "user_id", "display_name", "user_api_key"})
        EXPECT_EQ(keychain.get(key), std::nullopt) << key;
    // The last user id and the switch flag survive a sign-out. The id is what lets the next
    // sign-in notice a different account.
    EXPECT_EQ(defaults->value("lastUserId").toString(), "v-user_id");
    EXPECT_TRUE(defaults->value("needsReconfigureSoftware").toBool());
    EXPECT_TRUE(dev.requests().isEmpty()) << "the request leaves only after logout() has returned";

    ASSERT_TRUE(test::waitUntil([&] { return dev.requests("/auth/logout").size() == 1; }));
    const auto request = dev.requests("/auth/logout")[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + token);
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(keychain.get("auth_token"), std::nullopt);

    // Without a token nothing is sent.
    dev.reset();
    // The first sign-out emptied the keychain, so this one has no token to send.
    auth.logout();
    test::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(dev.requests().isEmpty());
}

TEST_F(AuthServiceTest, LoginURLCarriesAFreshStateEachTime) {
    AuthService auth(environment());
    const auto first = auth.makeLoginURL();
    const auto second = auth.makeLoginURL();
    ASSERT_TRUE(first && second);
    // The origins are escaped because they contain dots, which would match any character. The only
    // capture is the state, an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits.
    const QRegularExpression shape(
        QStringLiteral("^%1/authorize\\?client_id=kavoro&redirect_uri=%2/auth/callback"
                       "&state=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$")
            .arg(QRegularExpression::escape(dev.origin()), QRegularExpression::escape(dev.origin())));
    const auto m1 = shape.match(first->toString(QUrl::FullyEncoded));
    const auto m2 = shape.match(second->toString(QUrl::FullyEncoded));
    ASSERT_TRUE(m1.hasMatch()) << first->toString().toStdString();
    ASSERT_TRUE(m2.hasMatch());
    EXPECT_NE(m1.captured(1), m2.captured(1));
    // The second URL's state replaces the first, so only a hand-back for the latest login can
    // match.
    EXPECT_EQ(defaults->value("oauth_state").toString(), m2.captured(1));

    auto env = environment();
    env.loginOrigin = "not a url";
    AuthService broken(env);
    EXPECT_EQ(broken.makeLoginURL(), std::nullopt);
    // The failed call leaves the settings with a pending state, the one from the second URL above.
    EXPECT_TRUE(defaults->contains("oauth_state"));
}

// Walks the whole login as a browser would: the authorize page, its form target, the callback
// page, and the link there that hands the session back to the app.
TEST_F(AuthServiceTest, SignInThroughTheDevServiceLoginPages) {
    AuthService auth(environment());
    const auto login = auth.makeLoginURL();
    ASSERT_TRUE(login);
    int status = 0;
    // fetch() is given a path, so the origin is cut off the front of the login URL.
    const QString page =
        QString::fromUtf8(dev.fetch(login->toString(QUrl::FullyEncoded).mid(dev.origin().size()), &status));
    ASSERT_EQ(status, 200);
    const auto action = QRegularExpression("action=\"([^\"]+)\"").match(page);
    ASSERT_TRUE(action.hasMatch());
    EXPECT_EQ(action.captured(1), dev.origin() + "/auth/callback");

    const QString state = defaults->value("oauth_state").toString();
    const QString callback =
        QString::fromUtf8(dev.fetch("/auth/callback?phone=13800001234&password=x&state=" + state));
    const auto handBack = QRegularExpression("href=\"(x-kavoro://[^\"]+)\"").match(callback);
    ASSERT_TRUE(handBack.hasMatch()) << callback.toStdString();
    // The link comes from HTML, where & is written as &amp;. Left as it is, the parameter after
    // the first would be read as "amp;user_id" and not be found.
    auth.handleCallback(QUrl(handBack.captured(1).replace("&amp;", "&")));
    ASSERT_TRUE(auth.isLoggedIn());
    // The dev service derives the id from the phone number, and the display name from its last
    // four digits, 1234.
    EXPECT_EQ(auth.userId(), "u-13800001234");
    EXPECT_EQ(auth.displayName(), "用户1234");
    EXPECT_TRUE(keychain.get("user_api_key").value_or("").startsWith("sk-kavoro-"));

    // The issued token passes the service's check.
    AuthService restored(environment());
    QSignalSpy checked(&restored, &AuthService::tokenCheckFinished);
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_TRUE(restored.isLoggedIn());
}
