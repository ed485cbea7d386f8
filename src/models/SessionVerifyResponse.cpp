/*
 * Decodes the reply to the token check and reduces it to whether the session has ended.
 */
#include "models/SessionVerifyResponse.h"

namespace kavoro {

SessionVerifyResponse::Data SessionVerifyResponse::Data::fromJson(const QJsonValue& value) {
    const QJsonObject o = json::asObject(value);
    return {json::required<QString>(o, QStringLiteral("userId")),
            json::required<QString>(o, QStringLiteral("role"))};
}

SessionVerifyResponse SessionVerifyResponse::fromJson(const QJsonValue& value) {
    const QJsonObject o = json::asObject(value);
    return {json::required<int>(o, QStringLiteral("code")), json::optional<Data>(o, QStringLiteral("data"))};
}

bool SessionVerifyResponse::signsOut(const QByteArray& body) {
    try {
        // {"code": 0} keeps the session and a code of 401 ends it; "data" has no say in the
        // result.
        return json::decode<SessionVerifyResponse>(json::parse(body)).code != 0;
    } catch (const json::DecodeError&) {
        // An undecodable body, such as an HTML error page, says nothing about the token, so the
        // user stays signed in.
        return false;
    }
}

} // namespace kavoro
