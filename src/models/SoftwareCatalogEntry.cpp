/*
 * Converts one catalog entry from JSON and back. Reading separates keys an entry must have from
 * those it may omit, and an omitted one becomes an empty text or list, so other code tests for
 * emptiness instead of handling optionals. Writing puts out the full set of keys. A new field has
 * to be added to both directions, under the same key, or it is lost when an entry is written and
 * read again.
 */
#include "models/SoftwareCatalogEntry.h"

#include "utilities/Json.h"

#include <QJsonArray>

namespace kavoro {

namespace {

// Folds a missing key into an empty string, so afterwards the entry no longer shows whether the
// key was absent or empty.
QString optionalText(const QJsonObject& o, const char* key) {
    return json::optional<QString>(o, QString::fromLatin1(key)).value_or(QString());
}

} // namespace

// A missing required key throws json::DecodeError, so the caller never receives a half-filled
// entry.
SoftwareCatalogEntry SoftwareCatalogEntry::fromJson(const QJsonValue& value) {
    const QJsonObject o = json::asObject(value);
    SoftwareCatalogEntry e;
    e.id = json::required<QString>(o, QStringLiteral("id"));
    e.name = json::required<QString>(o, QStringLiteral("name"));
    e.description = json::required<QString>(o, QStringLiteral("description"));
    e.category = json::required<SoftwareCategory>(o, QStringLiteral("category"));
    e.iconName = json::required<QString>(o, QStringLiteral("iconName"));
    e.iconURL = optionalText(o, "iconURL");
    e.installCommand = json::required<QString>(o, QStringLiteral("installCommand"));
    e.uninstallCommand = json::required<QString>(o, QStringLiteral("uninstallCommand"));
    e.startCommand = json::required<QString>(o, QStringLiteral("startCommand"));
    e.stopCommand = json::required<QString>(o, QStringLiteral("stopCommand"));
    e.detectCommand = json::required<QString>(o, QStringLiteral("detectCommand"));
    e.configCommand = optionalText(o, "configCommand");
    e.qqbotInstallCommand = optionalText(o, "qqbotInstallCommand");
    e.weixinInstallCommand = optionalText(o, "weixinInstallCommand");
    e.version = optionalText(o, "version");
    // Left empty when the catalog has no such command; AISoftware::hasUpgrade then reports no
    // upgrade, whatever the versions are.
    e.upgradeCommand = optionalText(o, "upgradeCommand");
    e.homepageURL = json::required<QString>(o, QStringLiteral("homepageURL"));
    e.dependencies = json::required<QList<QString>>(o, QStringLiteral("dependencies"));
    e.files = json::optional<QList<SoftwareFile>>(o, QStringLiteral("files")).value_or(QList<SoftwareFile>());
    return e;
}

// Optional fields are written even when empty: an entry read without "iconURL" is written with
// "iconURL": "", which reads back as the same empty text.
QJsonObject SoftwareCatalogEntry::toJson() const {
    QJsonArray fileArray;
    for (const SoftwareFile& f : files)
        fileArray.append(f.toJson());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("category"), rawValue(category)},
        {QStringLiteral("iconName"), iconName},
        {QStringLiteral("iconURL"), iconURL},
        {QStringLiteral("installCommand"), installCommand},
        {QStringLiteral("uninstallCommand"), uninstallCommand},
        {QStringLiteral("startCommand"), startCommand},
        {QStringLiteral("stopCommand"), stopCommand},
        {QStringLiteral("detectCommand"), detectCommand},
        {QStringLiteral("configCommand"), configCommand},
        {QStringLiteral("qqbotInstallCommand"), qqbotInstallCommand},
        {QStringLiteral("weixinInstallCommand"), weixinInstallCommand},
        {QStringLiteral("version"), version},
        {QStringLiteral("upgradeCommand"), upgradeCommand},
        {QStringLiteral("homepageURL"), homepageURL},
        {QStringLiteral("dependencies"), QJsonArray::fromStringList(dependencies)},
        {QStringLiteral("files"), fileArray},
    };
}

} // namespace kavoro
