#include "services/KeychainService.h"

#include "platform/SecretStore.h"
#include "support/TestKeychain.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kavoro;

TEST(KeychainService, SaveGetDeleteAgainstTheKeyring) {
    test::TestKeychain keychain;
    EXPECT_EQ(keychain.get("never_saved"), std::nullopt);

    keychain.save("auth_token", "first");
    keychain.save("auth_token", "第二 value with ' \" $ and\nnewline");
    EXPECT_EQ(keychain.get("auth_token"), QString("第二 value with ' \" $ and\nnewline"));
    keychain.save("empty", "");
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
        if (*address)
            env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        probe.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        probe.start(KAVORO_KEYCHAIN_PROBE_PATH, {});
        ASSERT_TRUE(probe.waitForFinished(10000));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "save=failed with reason\nget=<none>")
            << "a write that did not happen is reported";
    }
}
