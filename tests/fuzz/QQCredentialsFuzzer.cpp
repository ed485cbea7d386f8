// The QQ bot page's credential report: the checks of AppID and AppSecret, and the message the
// page script posts. Accepted credentials always pass the checks.
#include "FuzzSupport.h"

#include "models/QQBotCredentials.h"

#include <QVariantMap>

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::text(data, size);
    const qsizetype split = input.indexOf(QChar(0));
    const QString appId = split < 0 ? input : input.left(split);
    const QString appSecret = split < 0 ? input : input.mid(split + 1);
    const bool idValid = QQBotCredentials::isValidAppId(appId);
    const bool secretValid = QQBotCredentials::isValidAppSecret(appSecret);
    if (idValid)
        fuzz::require(appId.size() >= 8 && appId.size() <= 15, "an AppID has 8 to 15 digits");
    if (secretValid)
        fuzz::require(appSecret.size() >= 20 && appSecret.size() <= 64,
                      "an AppSecret has 20 to 64 characters");

    const QVariantMap body{{QStringLiteral("appId"), appId}, {QStringLiteral("appSecret"), appSecret}};
    const auto credentials =
        QQBotCredentials::fromMessage(QString::fromLatin1(QQBotCredentials::messageName), body);
    fuzz::require(credentials.has_value() == (idValid && secretValid),
                  "a report is taken only when both pass");
    if (credentials) {
        fuzz::require(credentials->token() == appId + QLatin1Char(':') + appSecret, "the token joins both");
        fuzz::require(!credentials->confirmationMessage().contains(appSecret),
                      "the whole secret is never shown");
    }
    fuzz::require(!QQBotCredentials::fromMessage(input, body) || input == QLatin1String("credentials"),
                  "only the credentials message is read");
    const QVariantMap numbers{{QStringLiteral("appId"), appId.toLongLong()},
                              {QStringLiteral("appSecret"), appSecret}};
    fuzz::require(!QQBotCredentials::fromMessage(QStringLiteral("credentials"), numbers),
                  "values must be texts");
    return 0;
}
