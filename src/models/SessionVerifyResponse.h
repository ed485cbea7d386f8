#pragma once

#include "utilities/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavoro {

// The session service's reply to the token check ("/auth/verify"): "code" required, "data"
// optional with "userId" and "role".
struct SessionVerifyResponse {
    struct Data {
        QString userId;
        QString role;
        static Data fromJson(const QJsonValue& value);
    };

    int code = 0;
    std::optional<Data> data;

    static SessionVerifyResponse fromJson(const QJsonValue& value);

    // True when the reply body decodes and its "code" is not 0: the service no longer accepts
    // the token. A body that does not decode signs nobody out.
    static bool signsOut(const QByteArray& body);
};

} // namespace kavoro
