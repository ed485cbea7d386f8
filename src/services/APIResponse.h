#pragma once

#include "utilities/Json.h"

#include <QString>

#include <optional>

namespace kavoro {

// The account service's JSON envelope. "code" 0 means success by the service's convention;
// the client does not judge it. A missing or null "data" gives no data.
template <typename T> struct APIResponse {
    int code = 0;
    QString message;
    std::optional<T> data;

    static APIResponse fromJson(const QJsonValue& value) {
        const QJsonObject object = json::asObject(value);
        APIResponse response;
        response.code = json::required<int>(object, QStringLiteral("code"));
        response.message = json::required<QString>(object, QStringLiteral("message"));
        response.data = json::optional<T>(object, QStringLiteral("data"));
        return response;
    }
};

} // namespace kavoro
