// The update service's version check reply. A decoded reply encodes and decodes back to the
// same offer; an update is offered exactly when the reply says so and names its version.
#include "FuzzSupport.h"

#include "models/VersionCheckResponse.h"
#include "viewmodels/UpdatePromptContent.h"

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<VersionCheckResponse> reply;
    try {
        reply = json::decode<FeeResponse<VersionCheckResponse>>(json::parse(fuzz::bytes(data, size))).data;
    } catch (const json::DecodeError&) {
        return 0;
    }
    if (!reply)
        return 0;
    const auto again = VersionCheckResponse::fromJson(reply->toJson());
    fuzz::require(again.hasUpdate == reply->hasUpdate && again.latestVersion == reply->latestVersion &&
                      again.buildNumber == reply->buildNumber && again.downloadURL == reply->downloadURL &&
                      again.fileSize == reply->fileSize && again.fileHash == reply->fileHash &&
                      again.isMandatory == reply->isMandatory && again.releaseNotes == reply->releaseNotes,
                  "a reply reads back as itself");
    const auto offer = reply->versionInfo();
    fuzz::require(offer.has_value() == (reply->hasUpdate && reply->latestVersion && reply->buildNumber),
                  "an update is offered when the reply names it");
    if (offer) {
        (void)UpdatePromptContent::buildNumberText(offer->buildNumber);
        (void)UpdatePromptContent::sizeText(offer->fileSize);
    }
    return 0;
}
