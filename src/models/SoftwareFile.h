#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kavoro {

// A file record attached to a catalog entry; carried with the entry and otherwise unused.
// JSON keys in snake case.
struct SoftwareFile {
    QString id;
    QString fileType;
    QString originalName;
    std::optional<QString> mimeType;
    qint64 fileSize = 0;
    std::optional<QString> description;
    std::optional<QString> createdAt;

    static SoftwareFile fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    bool operator==(const SoftwareFile&) const = default;
};

} // namespace kavoro
