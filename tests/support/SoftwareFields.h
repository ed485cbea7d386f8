/*
 * Turns one flat record of test values into a software item: the values are split into a catalog
 * entry and a status record, and both go to the item's constructor. A test sets the fields it
 * cares about and the rest keep their defaults.
 */
#pragma once

#include "models/AISoftware.h"

#include <memory>

namespace kavoro::test {

// An item's catalog and status values in one labelled record, for tests that make items by hand.
struct SoftwareFields {
    QString id;
    QString name;
    QString softwareDescription;
    SoftwareCategory category = SoftwareCategory::tool;
    QString version;
    QString iconName;
    QString iconURL;
    SoftwareStatus status = SoftwareStatus::notInstalled;
    QString configCommand;
    QString latestVersion;
    QString upgradeCommand;
    QString homepageURL;
    QStringList dependencies;
    std::optional<QDateTime> installedAt;
    std::optional<QDateTime> lastUsedAt;
    qint64 tokenConsumedToday = 0;
};

inline AISoftwarePtr makeSoftware(const SoftwareFields& f) {
    SoftwareCatalogEntry entry;
    entry.id = f.id;
    entry.name = f.name;
    entry.description = f.softwareDescription;
    entry.category = f.category;
    entry.iconName = f.iconName;
    entry.iconURL = f.iconURL;
    entry.configCommand = f.configCommand;
    // Two versions part ways here: the catalog entry takes `latestVersion`, while `version` goes
    // into the status record. With version 1.0 and latestVersion 2.0, the entry says 2.0 and the
    // record 1.0.
    entry.version = f.latestVersion;
    entry.upgradeCommand = f.upgradeCommand;
    entry.homepageURL = f.homepageURL;
    entry.dependencies = f.dependencies;
    SoftwareStatusRecord record;
    record.status = f.status;
    record.version = f.version;
    record.installedAt = f.installedAt;
    record.lastUsedAt = f.lastUsedAt;
    record.tokenConsumedToday = f.tokenConsumedToday;
    return std::make_shared<AISoftware>(entry, record);
}

} // namespace kavoro::test
