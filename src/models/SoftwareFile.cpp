/*
 * Converts a file record between its struct and a JSON object. Both directions spell out the same
 * keys, so a renamed key must change in both or written records no longer read back.
 */
#include "models/SoftwareFile.h"

#include "utilities/Json.h"

namespace kavoro {

SoftwareFile SoftwareFile::fromJson(const QJsonValue& value) {
    const QJsonObject o = json::asObject(value);
    SoftwareFile f;
    f.id = json::required<QString>(o, QStringLiteral("id"));
    f.fileType = json::required<QString>(o, QStringLiteral("file_type"));
    f.originalName = json::required<QString>(o, QStringLiteral("original_name"));
    f.mimeType = json::optional<QString>(o, QStringLiteral("mime_type"));
    f.fileSize = json::required<qint64>(o, QStringLiteral("file_size"));
    f.description = json::optional<QString>(o, QStringLiteral("description"));
    f.createdAt = json::optional<QString>(o, QStringLiteral("created_at"));
    return f;
}

QJsonObject SoftwareFile::toJson() const {
    // These four are written even when empty or zero, because fromJson requires them.
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("file_type"), fileType},
        {QStringLiteral("original_name"), originalName},
        {QStringLiteral("file_size"), fileSize},
    };
    // Absence is tested, not emptiness: a present but empty text still gets its key.
    if (mimeType)
        o.insert(QStringLiteral("mime_type"), *mimeType);
    if (description)
        o.insert(QStringLiteral("description"), *description);
    if (createdAt)
        o.insert(QStringLiteral("created_at"), *createdAt);
    return o;
}

} // namespace kavoro
