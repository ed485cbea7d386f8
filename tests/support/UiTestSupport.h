#pragma once

// Helpers for the widget tests: a session service on a temporary keychain, settings and home
// pointed at the dev service, and script evaluation in real web pages.
#include "platform/SecretStore.h"
#include "services/AuthService.h"
#include "services/KeychainService.h"
#include "services/StoredKeys.h"
#include "support/DevServiceProcess.h"
#include "support/TestKeychain.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrlQuery>
#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kavoro::test {

// A keychain service name no other test process uses.
inline QString uniqueKeychainService() {
    static std::atomic<int> counter{0};
    return uniqueKeychainServiceName(QStringLiteral(".ui.%1").arg(++counter));
}

struct AuthTestEnvironment {
    TemporarySettings settings;
    TemporaryHome home;
    KeychainService keychain;
    DevServiceProcess& service = DevServiceProcess::shared();
    std::unique_ptr<AuthService> auth;

    // The session is restored from `store` at once.
    explicit AuthTestEnvironment(SecretStore& store = SecretStore::system())
        : keychain(uniqueKeychainService(), store) {
        AuthService::Environment env;
        env.keychain = &keychain;
        env.defaults = &settings.settings();
        env.accountOrigin = service.origin();
        env.loginOrigin = service.origin();
        env.homeDirectory = home.path();
        env.pkillPath = QStringLiteral("/bin/true"); // never stop this machine's processes
        auth = std::make_unique<AuthService>(env);
    }
    ~AuthTestEnvironment() {
        for (const QLatin1StringView key : keys::Keychain::sessionItems)
            keychain.remove(key);
    }

    // A hand-back the session service accepts: it carries the state of a fresh login URL.
    QUrl handBack(const QString& userId, const QString& displayName = {}) {
        auth->makeLoginURL();
        return handBackWithState(userId, displayName, settings->value(keys::Defaults::oauthState).toString());
    }
    QUrl handBackWithState(const QString& userId, const QString& displayName, const QString& state) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"),
                           service.issueToken(userId, displayName, QStringLiteral("sk-test")));
        query.addQueryItem(QStringLiteral("api_key"), QStringLiteral("sk-test"));
        query.addQueryItem(QStringLiteral("user_id"), userId);
        if (!displayName.isEmpty())
            query.addQueryItem(QStringLiteral("display_name"), displayName);
        query.addQueryItem(QStringLiteral("state"), state);
        QUrl url(QStringLiteral("x-kavoro://auth"));
        url.setQuery(query);
        return url;
    }
};

// Evaluates `script` in the page and waits for its result.
inline QVariant evaluate(QWebEnginePage* page, const QString& script) {
    bool done = false;
    QVariant result;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; })) << qPrintable(script);
    return result;
}

// Where the widget tests leave their screenshots.
inline QString screenshotPath(const QString& name) {
    const QString dir = QStringLiteral(KAVORO_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

} // namespace kavoro::test
