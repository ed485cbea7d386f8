// The sign-in hand-back, from whoever can open an "x-kavoro" URL. Without a login this app
// started nothing is stored and nothing changes; a hand-back that was taken once changes
// nothing when it comes again.
#include "FuzzSupport.h"

#include "platform/SecretStore.h"
#include "services/AuthService.h"
#include "services/KeychainService.h"

#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

using namespace kavoro;

namespace {

// The keychain in memory: the Secret Service is not what is tried here.
class MemorySecretStore : public SecretStore {
public:
    // The newline in the key keeps pairs apart: "a" with "bc" and "ab" with "c" would otherwise
    // share one entry. Adding to an existing pair replaces its value.
    std::optional<QString> add(const QString& service, const QString& account,
                               const QByteArray& data) override {
        items.insert(service + QLatin1Char('\n') + account, data);
        return std::nullopt;
    }
    std::optional<QByteArray> find(const QString& service, const QString& account) override {
        const auto it = items.constFind(service + QLatin1Char('\n') + account);
        return it == items.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    std::optional<QString> remove(const QString& service, const QString& account) override {
        items.remove(service + QLatin1Char('\n') + account);
        return std::nullopt;
    }
    QMap<QString, QByteArray> items;
};

// A copy of the values, so later writes to the settings leave it unchanged and two snapshots can
// be compared.
QMap<QString, QVariant> snapshot(QSettings& settings) {
    QMap<QString, QVariant> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::application();
    static QTemporaryDir dir;
    static QSettings settings(dir.filePath(QStringLiteral("defaults.conf")), QSettings::IniFormat);
    MemorySecretStore store;
    KeychainService keychain(QStringLiteral("com.kavoro.app.fuzz"), store);
    // The settings object is static and outlives each input, unlike the store, so a login state
    // left by the previous input has to be cleared here.
    settings.clear();

    AuthService::Environment env;
    env.keychain = &keychain;
    env.defaults = &settings;
    env.accountOrigin = QStringLiteral("http://127.0.0.1:9");
    env.loginOrigin = env.accountOrigin;
    env.homeDirectory = dir.path();
    // Nothing here creates this file, so a sign-out cannot run a real pkill on the machine.
    env.pkillPath = dir.filePath(QStringLiteral("no-pkill"));
    AuthService auth(env);
    const QString input = fuzz::text(data, size);

    // No login was started: nothing is taken.
    const auto before = snapshot(settings);
    // The input is tried as a whole URL first, then as the query of a well-formed hand-back, which
    // gets it past the scheme and host.
    auth.handleCallback(QUrl(input));
    auth.handleCallback(QUrl(QStringLiteral("x-kavoro://auth?") + input));
    fuzz::require(!auth.isLoggedIn(), "no sign-in without a login of this app");
    fuzz::require(store.items.isEmpty(), "nothing stored without a login of this app");
    fuzz::require(snapshot(settings) == before, "no setting changed without a login of this app");

    // A login is pending: the hand-back may be taken, then never again.
    auth.makeLoginURL();
    const QString state = settings.value(QStringLiteral("oauth_state")).toString();
    // The true state is appended because random input would hardly hit it. The input can still
    // spoil it: a '#' moves everything after it into the fragment. Acceptance is therefore
    // possible but not required.
    const QUrl handBack(QStringLiteral("x-kavoro://auth?") + input + QStringLiteral("&state=") + state);
    auth.handleCallback(handBack);
    if (auth.isLoggedIn()) {
        fuzz::require(!settings.contains(QStringLiteral("oauth_state")), "a taken state is gone");
        fuzz::require(store.find(keychain.serviceName(), QStringLiteral("auth_token")).has_value(),
                      "the token is kept");
    }
    // Taken whether or not the hand-back was accepted, so the second delivery must change nothing
    // in either case.
    const auto items = store.items;
    const auto afterFirst = snapshot(settings);
    auth.handleCallback(handBack);
    fuzz::require(store.items == items && snapshot(settings) == afterFirst, "a replay changes nothing");
    auth.logout();
    // Signing out must not make the used URL valid again; neither the login flag nor a stored
    // token may come back.
    auth.handleCallback(handBack);
    fuzz::require(!auth.isLoggedIn() && !store.find(keychain.serviceName(), QStringLiteral("auth_token")),
                  "a replay after sign-out signs nobody in");
    return 0;
}
