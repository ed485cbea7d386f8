// The session service's reply to the token check at launch, the one reply that can sign the
// user out: only a JSON object whose "code" is an integer other than 0 does.
#include "FuzzSupport.h"

#include "models/SessionVerifyResponse.h"

#include <cmath>

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool signsOut = SessionVerifyResponse::signsOut(fuzz::bytes(data, size));
    const auto document = fuzz::document(data, size);
    if (!document) {
        fuzz::require(!signsOut, "a body that is not JSON signs nobody out");
        return 0;
    }
    const QJsonValue code = document->toObject().value(QStringLiteral("code"));
    if (signsOut)
        fuzz::require(document->isObject() && code.isDouble() && code.toDouble() != 0 &&
                          std::trunc(code.toDouble()) == code.toDouble(),
                      "only a non-zero integer code signs out");
    if (code.isDouble() && code.toDouble() == 0)
        fuzz::require(!signsOut, "code 0 keeps the user signed in");
    if (const auto reply = fuzz::decoded<SessionVerifyResponse>(*document)) {
        fuzz::require(signsOut == (reply->code != 0), "the decoded code decides");
        if (reply->data) {
            const QJsonObject given = document->toObject().value(QStringLiteral("data")).toObject();
            fuzz::require(given.value(QStringLiteral("userId")) == QJsonValue(reply->data->userId) &&
                              given.value(QStringLiteral("role")) == QJsonValue(reply->data->role),
                          "the data is what the reply says");
        }
    }
    return 0;
}
