// Plays one launch's session handling in a process of its own, so a test can take the keyring
// daemon away between launches or in the middle of one. The step is the first argument:
//   store    keeps a signed-in session in the keychain
//   signout  restores it, prints "ready", waits for a line on standard input, then signs out
//   launch   restores whatever is stored
// Each step prints "signedIn=0|1"; signout prints "incomplete=<title>" when it was told the
// session stayed, launch prints "token=<none>|<kept>" and "pending=0|1".
// Environment: KAVORO_PROBE_SERVICE (keychain service name), KAVORO_PROBE_SETTINGS (defaults).
#include "platform/SecretStore.h"
#include "services/AuthService.h"
#include "services/KeychainService.h"
#include "services/StoredKeys.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kavoro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString step = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString service = qEnvironmentVariable("KAVORO_PROBE_SERVICE");
    QSettings defaults(qEnvironmentVariable("KAVORO_PROBE_SETTINGS"), QSettings::IniFormat);
    KeychainService keychain(service);

    if (step == QLatin1String("store")) {
        keychain.save(keys::Keychain::sessionToken, QStringLiteral("probe-token"));
        keychain.save(keys::Keychain::userId, QStringLiteral("probe-user"));
        keychain.save(keys::Keychain::userApiKey, QStringLiteral("probe-key"));
        std::printf("stored\n");
        return 0;
    }

    AuthService::Environment env;
    env.keychain = &keychain;
    env.defaults = &defaults;
    // Nobody listens there: the account service cannot be reached.
    env.accountOrigin = QStringLiteral("http://127.0.0.1:9");
    env.loginOrigin = env.accountOrigin;
    env.homeDirectory = qEnvironmentVariable("HOME");
    AuthService auth(env);
    std::printf("signedIn=%d\n", auth.isLoggedIn() ? 1 : 0);

    if (step == QLatin1String("signout")) {
        QObject::connect(
            &auth, &AuthService::signOutIncomplete, &auth,
            [](const QString& title, const QString&) { std::printf("incomplete=%s\n", qPrintable(title)); });
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        auth.logout();
        std::printf("signedIn=%d\n", auth.isLoggedIn() ? 1 : 0);
    } else {
        const bool kept = SecretStore::system().find(service, keys::Keychain::sessionToken).has_value();
        std::printf("token=%s\n", kept ? "<kept>" : "<none>");
        std::printf("pending=%d\n", defaults.value(keys::Defaults::pendingSignOut, false).toBool() ? 1 : 0);
    }
    return 0;
}
