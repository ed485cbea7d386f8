#pragma once

#include "utilities/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavoro {

// Kind of a managed program. Coded as its raw value text.
enum class SoftwareCategory { runtime, model, tool, framework };

// The four cases in the order of the category filter.
const QList<SoftwareCategory>& allSoftwareCategories();

QString rawValue(SoftwareCategory category);
// Exact, case-sensitive match on the raw value.
std::optional<SoftwareCategory> softwareCategoryFromRawValue(const QString& raw);

QString displayName(SoftwareCategory category);
// The symbol shown beside a category label.
QString categorySymbolName();

namespace json {
template <> struct Codec<SoftwareCategory> { static SoftwareCategory decode(const QJsonValue& value); };
} // namespace json

} // namespace kavoro
