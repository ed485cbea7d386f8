#pragma once

#include <QVariant>

#include <optional>

namespace kavoro {

// A bundle's build number: its "CFBundleVersion", text of an optional sign and decimal digits
// without spaces or overflow, above 0.
class BuildNumber {
public:
    static std::optional<qint64> fromBundleVersion(const QVariant& value);
};

} // namespace kavoro
