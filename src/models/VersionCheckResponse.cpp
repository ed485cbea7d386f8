/*
 * Decodes the update service's answer, writes it back and turns it into an update offer. Only the
 * update flag is required to decode, so a reply without a version or build number still reads well
 * and is turned down later, in versionInfo.
 */
#include "models/VersionCheckResponse.h"

namespace kavoro {

VersionCheckResponse VersionCheckResponse::fromJson(const QJsonValue& value) {
    const QJsonObject object = json::asObject(value);
    VersionCheckResponse r;
    r.hasUpdate = json::required<bool>(object, QStringLiteral("has_update"));
    r.message = json::optional<QString>(object, QStringLiteral("message"));
    r.latestVersion = json::optional<QString>(object, QStringLiteral("latest_version"));
    r.buildNumber = json::optional<qint64>(object, QStringLiteral("build_number"));
    r.releaseNotes = json::optional<QString>(object, QStringLiteral("release_notes"));
    r.downloadURL = json::optional<QString>(object, QStringLiteral("download_url"));
    r.fileSize = json::optional<qint64>(object, QStringLiteral("file_size"));
    r.fileHash = json::optional<QString>(object, QStringLiteral("file_hash"));
    r.isMandatory = json::optional<bool>(object, QStringLiteral("is_mandatory"));
    return r;
}

QJsonObject VersionCheckResponse::toJson() const {
    QJsonObject object{{QStringLiteral("has_update"), hasUpdate}};
    // Generic over the optional's type, so texts, numbers and flags share one rule. The test asks
    // whether a value is present, not what it is: a mandatory flag of false or a file size of 0 is
    // still written.
    const auto put = [&object](const char* key, const auto& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("message", message);
    put("latest_version", latestVersion);
    put("build_number", buildNumber);
    put("release_notes", releaseNotes);
    put("download_url", downloadURL);
    put("file_size", fileSize);
    put("file_hash", fileHash);
    put("is_mandatory", isMandatory);
    return object;
}

std::optional<AppVersionInfo> VersionCheckResponse::versionInfo() const {
    // Version and build number have no sensible default, so without either there is no offer, even
    // when the flag says there is an update.
    if (!hasUpdate || !latestVersion || !buildNumber)
        return std::nullopt;
    AppVersionInfo info;
    info.version = *latestVersion;
    info.buildNumber = *buildNumber;
    // The remaining fields fall back to neutral values: a reply with only flag, version and build
    // number gives empty texts, size 0 and a update that is not mandatory.
    info.releaseNotes = releaseNotes.value_or(QString());
    info.downloadURL = downloadURL.value_or(QString());
    info.fileSize = fileSize.value_or(0);
    info.fileHash = fileHash.value_or(QString());
    info.isMandatory = isMandatory.value_or(false);
    return info;
}

} // namespace kavoro
