/*
 * Checks storing, reading and deleting named secrets, first against the system's secret store and
 * then through a wrapper that counts reads. The counts tell apart three kinds of read: the session
 * token is kept in memory after it is found, a prefetched item is handed out once, and other items
 * go to the store on each request. A separate probe process covers a system without a secret
 * service, because that needs a different environment.
 */
#include "services/KeychainService.h"

#include "platform/SecretStore.h"
#include "support/TestKeychain.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace kavoro;

TEST(KeychainService, SaveGetDeleteAgainstTheKeyring) {
    test::TestKeychain keychain;
    EXPECT_EQ(keychain.get("never_saved"), std::nullopt);

    keychain.save("auth_token", "first");
    // Saving under an existing name replaces the value. Quotes, a dollar sign, a line feed and
    // non-ASCII text must come back unchanged.
    keychain.save("auth_token", "第二 value with ' \" $ and\nnewline");
    EXPECT_EQ(keychain.get("auth_token"), QString("第二 value with ' \" $ and\nnewline"));
    keychain.save("empty", "");
    // An empty value is a stored value: it reads as an empty string, whereas a missing item reads
    // as nullopt.
    EXPECT_EQ(keychain.get("empty"), QString(""));

    keychain.remove("auth_token");
    keychain.remove("auth_token"); // deleting a missing item is harmless
    EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
    keychain.remove("empty");
}

TEST(KeychainService, NamesAreCaseSensitiveAndServicesSeparate) {
    test::TestKeychain keychain;
    test::TestKeychain other("-other");
    keychain.save("auth_token", "mine");
    other.save("auth_token", "theirs");

    EXPECT_EQ(keychain.get("Auth_Token"), std::nullopt);
    EXPECT_EQ(keychain.get("auth_token"), QString("mine"));
    keychain.remove("auth_token");
    EXPECT_EQ(other.get("auth_token"), QString("theirs"));
}

TEST(KeychainService, BytesThatAreNotUtf8ReadAsNothing) {
    test::TestKeychain keychain;
    // Written straight to the store, since save() takes text and could not produce these bytes.
    // The length of 9 is two invalid bytes plus the seven characters of " broken".
    SecretStore::system().add(keychain.serviceName(), "raw", QByteArray("\xff\xfe broken", 9));
    EXPECT_EQ(keychain.get("raw"), std::nullopt);
    keychain.remove("raw");
    EXPECT_EQ(SecretStore::system().find(keychain.serviceName(), "raw"), std::nullopt);
}

TEST(KeychainService, WithoutSecretServiceEveryCallReturnsPromptly) {
    // No session bus at all (libsecret may try to autolaunch one), and a bus address nobody serves.
    for (const char* address : {"", "unix:path=/nonexistent/kavoro-no-bus"}) {
        SCOPED_TRACE(address);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("DISPLAY");
        // For the empty address the variable stays unset, which is a different case from an
        // address that is set but leads nowhere.
        if (*address)
            env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        probe.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        probe.start(KAVORO_KEYCHAIN_PROBE_PATH, {});
        // Ten seconds only stop a hanging probe from blocking the test; the promptness actually
        // required is the five seconds checked next.
        ASSERT_TRUE(probe.waitForFinished(10000));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "save=failed with reason\nget=<none>")
            << "a write that did not happen is reported";
    }
}

namespace {

// The system's store, counting its reads.
class CountingStore : public SecretStore {
public:
    std::optional<QString> add(const QString& service, const QString& account,
                               const QByteArray& data) override {
        return SecretStore::system().add(service, account, data);
    }
    std::optional<QByteArray> find(const QString& service, const QString& account) override {
        // Counts the attempt before the lookup, so reads that find nothing are included. The first
        // use of a name creates its counter at zero.
        ++finds[account];
        return SecretStore::system().find(service, account);
    }
    std::optional<QString> remove(const QString& service, const QString& account) override {
        return SecretStore::system().remove(service, account);
    }
    std::map<QString, std::atomic<int>> finds;
};

} // namespace

TEST(KeychainService, TheSessionTokenIsReadOnceAndKeptCurrent) {
    test::TestKeychain cleanup;
    SecretStore::system().add(cleanup.serviceName(), "auth_token", "stored-before");
    CountingStore store;
    // The store is declared before the service that refers to it, so it is destroyed after it.
    KeychainService keychain(cleanup.serviceName(), store);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(keychain.get("auth_token"), QString("stored-before"));
    EXPECT_EQ(store.finds["auth_token"], 1) << "one read for many requests";

    keychain.save("auth_token", "new");
    EXPECT_EQ(keychain.get("auth_token"), QString("new"));
    // The count is still one: after a save the new value is served from memory without reading it
    // back.
    EXPECT_EQ(store.finds["auth_token"], 1);
    EXPECT_EQ(SecretStore::system().find(cleanup.serviceName(), "auth_token"), QByteArray("new"));

    // Sign-out removes it from memory too; a token stored later (by another start) is found.
    keychain.remove("auth_token");
    EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
    SecretStore::system().add(cleanup.serviceName(), "auth_token", "later");
    EXPECT_EQ(keychain.get("auth_token"), QString("later"));
    // One read at the start, one after the removal that found nothing, and one that found "later".
    // A missing token is therefore not remembered as missing, or the last value would never be
    // seen.
    EXPECT_EQ(store.finds["auth_token"], 3);

    // Other items are read each time.
    keychain.save("user_id", "u1");
    keychain.get("user_id");
    keychain.get("user_id");
    EXPECT_EQ(store.finds["user_id"], 2);
}

TEST(KeychainService, APrefetchedItemIsReadOnceAndAWriteSinceWins) {
    test::TestKeychain cleanup;
    SecretStore::system().add(cleanup.serviceName(), "user_id", "u-1");
    SecretStore::system().add(cleanup.serviceName(), "display_name", "旧名字");
    CountingStore store;
    KeychainService keychain(cleanup.serviceName(), store);
    keychain.prefetch({"user_id", "display_name", "auth_token"});
    // Saved right after the prefetch was started, so the value the prefetch read must not be
    // handed out, whether it was read before or after this write.
    keychain.save("display_name", "新名字");
    EXPECT_EQ(keychain.get("user_id"), QString("u-1"));
    EXPECT_EQ(keychain.get("display_name"), QString("新名字"));
    EXPECT_EQ(keychain.get("auth_token"), std::nullopt);
    EXPECT_EQ(store.finds["user_id"], 1) << "read by the prefetch only";
    EXPECT_EQ(store.finds["display_name"], 2) << "the prefetch's and one after the write";
    // Taken once: later reads go to the keychain again.
    SecretStore::system().remove(cleanup.serviceName(), "user_id");
    EXPECT_EQ(keychain.get("user_id"), std::nullopt);
}
