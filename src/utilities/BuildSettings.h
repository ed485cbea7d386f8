#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcessEnvironment;

namespace kavoro {

// Fixed values of the build. Outside release builds each can be overridden by an environment
// variable of the same name (KAVORO_ACCOUNT_ORIGIN, ...), read once on first use.
struct BuildSettings {
    QString accountOrigin;      // scheme and host of the account service, no trailing slash
    QString loginOrigin;        // scheme and host of the web login
    QStringList accountDomains; // the account service's hosts end with one of these
    QString vendorWebsite;
    QString sourceHost;
    QString qqPlatformOrigin;
    QString updateOrigin;
    QString productKey;
    QByteArray signingSecret; // never logged or sent
    bool release = false;

    static const BuildSettings& current();
    // The compiled values, each overridden by `env` unless `release`.
    static BuildSettings resolve(const QProcessEnvironment& env, bool release);

    // The account service's JSON API base: origin + "/api/v1".
    QString apiBaseURL() const { return accountOrigin + QStringLiteral("/api/v1"); }
    // The model gateway base exported to agent configuration: origin + "/v1".
    QString modelGatewayURL() const { return accountOrigin + QStringLiteral("/v1"); }
};

} // namespace kavoro
