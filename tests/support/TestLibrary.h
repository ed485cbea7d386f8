#pragma once

#include "platform/ResourceLocator.h"
#include "services/ShellService.h"
#include "services/SoftwareDetectionService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareLibrary.h"
#include "services/SoftwareMonitorService.h"
#include "support/TestSupport.h"

namespace kavoro::test {

// Puts an item into `library` as a catalog merge would, with `status`.
inline AISoftwarePtr addItem(SoftwareLibrary& library, const QString& id, const QString& name,
                             SoftwareStatus status, const QString& icon = {}) {
    SoftwareCatalogEntry e;
    e.id = id;
    e.name = name;
    e.iconName = icon;
    QList<SoftwareCatalogEntry> catalog = library.catalog();
    catalog << e;
    library.mergeCatalog(catalog);
    const AISoftwarePtr item = library.item(id);
    item->setStatus(status);
    return item;
}

// A software library over `store` that loads nothing by itself, for pages that only show its
// items.
struct TestLibrary {
    TemporaryHome home;
    // Left alive: a shell child may outlive the test.
    ShellService& shell = *new ShellService(home.path());
    SoftwareDetectionService detection{shell};
    SoftwareMonitorService monitor{shell};
    SoftwareInstallService installer{shell, detection};
    ResourceLocator resources{home.path()};
    SoftwareLibrary library;

    explicit TestLibrary(SoftwareStore& store)
        : library(SoftwareLibrary::Services{detection, installer, monitor, store, resources, {}}) {}

    void add(const QString& id, const QString& name, SoftwareStatus status, const QString& icon = {}) {
        addItem(library, id, name, status, icon);
    }
};

} // namespace kavoro::test
