/*
 * Checks a message posted by a page and turns it into credentials, or into nothing at the first
 * test that fails. The name, the body's type, the values' types, the two keys and finally the form
 * of both texts are tested in that order, so a result always holds an accepted pair.
 */
#include "models/QQBotCredentials.h"

#include <QVariantMap>

namespace kavoro {

namespace {

// Compared by range, since QChar::isDigit would also accept digits of other scripts.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetterOrDigit(QChar c) {
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

template <typename Predicate>
bool consistsOf(const QString& text, qsizetype minimum, qsizetype maximum, Predicate accepted) {
    // Both bounds are inclusive. The minimum also keeps out empty text, for which all_of is true.
    if (text.size() < minimum || text.size() > maximum)
        return false;
    return std::all_of(text.begin(), text.end(), accepted);
}

} // namespace

bool QQBotCredentials::isValidAppId(const QString& appId) {
    return consistsOf(appId, 8, 15, isAsciiDigit);
}

bool QQBotCredentials::isValidAppSecret(const QString& appSecret) {
    return consistsOf(appSecret, 20, 64, isAsciiLetterOrDigit);
}

std::optional<QQBotCredentials> QQBotCredentials::fromMessage(const QString& name, const QVariant& body) {
    if (name != QLatin1String(messageName))
        return std::nullopt;
    if (body.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = body.toMap();
    // Every value counts, not just the two used: an extra numeric entry refuses the whole message.
    // Testing the type matters because toString() would quietly convert a number.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().metaType().id() != QMetaType::QString)
            return std::nullopt;
    }
    const auto appId = map.constFind(QStringLiteral("appId"));
    const auto appSecret = map.constFind(QStringLiteral("appSecret"));
    if (appId == map.cend() || appSecret == map.cend())
        return std::nullopt;
    QQBotCredentials credentials{appId->toString(), appSecret->toString()};
    if (!isValidAppId(credentials.appId) || !isValidAppSecret(credentials.appSecret))
        return std::nullopt;
    return credentials;
}

QString QQBotCredentials::confirmationMessage() const {
    // An accepted secret has at least 20 characters, so at least 12 stay hidden.
    return QStringLiteral("APPID: ") + appId + QStringLiteral("\nAPPSECRET: ") + appSecret.left(8) +
           QStringLiteral("...\n\n是否将此机器人接入 OpenClaw？");
}

} // namespace kavoro
