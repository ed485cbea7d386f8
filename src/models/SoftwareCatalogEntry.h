#pragma once

#include "models/SoftwareCategory.h"
#include "models/SoftwareFile.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavoro {

// One program of the catalog with the shell commands of every operation. JSON keys are the
// field names. Optional texts read as "" when absent or null; an empty text means absent.
struct SoftwareCatalogEntry {
    QString id;
    QString name;
    QString description;
    SoftwareCategory category = SoftwareCategory::tool;
    QString iconName;
    QString iconURL;
    QString installCommand;
    QString uninstallCommand;
    QString startCommand;
    QString stopCommand;
    QString detectCommand;
    QString configCommand;
    QString qqbotInstallCommand;
    QString weixinInstallCommand;
    QString version;
    QString upgradeCommand;
    QString homepageURL;
    QStringList dependencies;
    QList<SoftwareFile> files;

    // Throws json::DecodeError; one bad key or file fails the entry.
    static SoftwareCatalogEntry fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    bool operator==(const SoftwareCatalogEntry&) const = default;
};

} // namespace kavoro
