#pragma once

#include "models/AppVersionInfo.h"
#include "utilities/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kavoro {

// The payload of the update service's version check.
struct VersionCheckResponse {
    bool hasUpdate = false;
    std::optional<QString> message;
    std::optional<QString> latestVersion;
    std::optional<qint64> buildNumber;
    std::optional<QString> releaseNotes;
    std::optional<QString> downloadURL;
    std::optional<qint64> fileSize;
    std::optional<QString> fileHash;
    std::optional<bool> isMandatory;

    static VersionCheckResponse fromJson(const QJsonValue& value);
    // "has_update" always; every other key only when present.
    QJsonObject toJson() const;

    // The offered update: nothing unless hasUpdate and both latestVersion and buildNumber are
    // present. Each call gives a value with a fresh id.
    std::optional<AppVersionInfo> versionInfo() const;
};

// The update service's reply envelope: "code" required (0 is success), "message" optional and
// unused, "data" optional.
template <typename T> struct FeeResponse {
    int code = 0;
    std::optional<QString> message;
    std::optional<T> data;

    static FeeResponse fromJson(const QJsonValue& value) {
        const QJsonObject object = json::asObject(value);
        FeeResponse response;
        response.code = json::required<int>(object, QStringLiteral("code"));
        response.message = json::optional<QString>(object, QStringLiteral("message"));
        response.data = json::optional<T>(object, QStringLiteral("data"));
        return response;
    }
};

} // namespace kavoro
