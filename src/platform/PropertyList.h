#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace kavoro {

// Reads XML property lists (Info.plist, the disk-image tool's replies). A dictionary becomes a
// QVariantMap, an array a QVariantList, string QString, integer qint64, real double,
// true/false bool, date QDateTime (UTC), data QByteArray.
class PropertyList {
public:
    // More containers nested in one another than this make the text no property list a tool
    // writes.
    static constexpr int maxDepth = 256;

    // The top-level object, or nothing when the text is not a well-formed property list.
    static std::optional<QVariant> parse(const QByteArray& xml);
};

} // namespace kavoro
