/*
 * Ties each category to its stored text and its Chinese label through one table. The functions
 * that turn a category into text find its row by case, the parser searches the same rows by text,
 * and the JSON decoder builds on the parser, so both directions stay in step. A new enum case
 * needs a row here.
 */
#include "models/SoftwareCategory.h"

namespace kavoro {

namespace {

struct CategoryRow {
    SoftwareCategory category;
    const char* raw;
    const char* text;
};

const CategoryRow rows[] = {
    {SoftwareCategory::runtime, "runtime", "运行时"},
    {SoftwareCategory::model, "model", "模型"},
    {SoftwareCategory::tool, "tool", "工具"},
    {SoftwareCategory::framework, "framework", "框架"},
};

const CategoryRow& row(SoftwareCategory category) {
    for (const CategoryRow& r : rows)
        if (r.category == category)
            return r;
    // Reached only by a value without a row; it then reads as runtime, so callers still get a
    // valid reference.
    return rows[0];
}

} // namespace

const QList<SoftwareCategory>& allSoftwareCategories() {
    // Filled from the table on the first call, so row order is the order callers see.
    static const QList<SoftwareCategory> all = [] {
        QList<SoftwareCategory> list;
        for (const CategoryRow& r : rows)
            list.append(r.category);
        return list;
    }();
    return all;
}

QString rawValue(SoftwareCategory category) {
    return QString::fromLatin1(row(category).raw);
}

std::optional<SoftwareCategory> softwareCategoryFromRawValue(const QString& raw) {
    for (const CategoryRow& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.category;
    return std::nullopt;
}

QString displayName(SoftwareCategory category) {
    return QString::fromUtf8(row(category).text);
}

QString categorySymbolName() {
    return QStringLiteral("tag");
}

SoftwareCategory json::Codec<SoftwareCategory>::decode(const QJsonValue& value) {
    const QString raw = json::decode<QString>(value);
    if (const auto category = softwareCategoryFromRawValue(raw))
        return *category;
    throw DecodeError(QStringLiteral("\"%1\" is not a software category").arg(raw));
}

} // namespace kavoro
