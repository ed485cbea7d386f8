#pragma once

#include "models/NamedColor.h"
#include "utilities/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavoro {

// Lifecycle state of a managed program on this machine. Coded as its raw value text.
enum class SoftwareStatus {
    notInstalled,
    installed,
    running,
    stopped,
    installing,
    uninstalling,
    upgrading,
    error
};

const QList<SoftwareStatus>& allSoftwareStatuses();

QString rawValue(SoftwareStatus status);
// Exact, case-sensitive match on the raw value.
std::optional<SoftwareStatus> softwareStatusFromRawValue(const QString& raw);

// The one display table every view uses.
QString displayName(SoftwareStatus status);
NamedColor color(SoftwareStatus status);
QString symbolName(SoftwareStatus status);

namespace json {
template <> struct Codec<SoftwareStatus> { static SoftwareStatus decode(const QJsonValue& value); };
} // namespace json

} // namespace kavoro
