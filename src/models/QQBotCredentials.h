#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace kavoro {

// A QQ bot's AppID and AppSecret as the bot page reports them.
struct QQBotCredentials {
    QString appId;
    QString appSecret;

    // The name the page script posts its report under.
    static constexpr const char* messageName = "credentials";

    // 8 to 15 ASCII digits.
    static bool isValidAppId(const QString& appId);
    // 20 to 64 ASCII letters and digits.
    static bool isValidAppSecret(const QString& appSecret);

    // The credentials of a report posted by a page, when it is one: the name is exactly
    // "credentials", the body a map whose values are all texts, holding "appId" and
    // "appSecret" with accepted values. Any other message gives nothing.
    static std::optional<QQBotCredentials> fromMessage(const QString& name, const QVariant& body);

    // The channel token handed to OpenClaw: AppID, a colon and AppSecret.
    QString token() const { return appId + QLatin1Char(':') + appSecret; }

    // The confirmation text: the AppID and only the first 8 characters of the secret.
    QString confirmationMessage() const;
};

} // namespace kavoro
