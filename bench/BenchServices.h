#pragma once

// A software controller's services for the benchmarks: real shell, detection, store and
// agents on a scratch home and scratch defaults, with a catalog handed in instead of the
// account service.
#include "models/SoftwareCatalogEntry.h"
#include "platform/ResourceLocator.h"
#include "platform/TerminalLauncher.h"
#include "services/AgentIntegration.h"
#include "services/AuthService.h"
#include "services/HermesChatLauncher.h"
#include "services/HermesService.h"
#include "services/KeychainService.h"
#include "services/OpenClawService.h"
#include "services/ShellService.h"
#include "services/SoftwareDetectionService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareLibrary.h"
#include "services/SoftwareMonitorService.h"
#include "services/SoftwareStore.h"
#include "viewmodels/SoftwareListViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace kavoro::bench {

class BenchServices {
public:
    QTemporaryDir scratch;
    QString home = scratch.filePath(QStringLiteral("home"));
    QSettings defaults{scratch.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    ShellService& shell = *new ShellService(home);
    SoftwareDetectionService detection{shell};
    SoftwareMonitorService monitor{shell};
    SoftwareInstallService installer{shell, detection};
    SoftwareStore store{&defaults};
    OpenClawService openClaw{[this] { return home; }};
    HermesService hermes{home};
    TerminalLauncher terminal{QStringList{scratch.path()}};
    HermesChatLauncher launcher{scratch.path(), terminal};
    ResourceLocator resources{scratch.filePath(QStringLiteral("resources"))};
    KeychainService keychain{QStringLiteral("com.kavoro.bench.%1").arg(QCoreApplication::applicationPid())};
    AgentIntegration agents{AgentIntegration::Collaborators{shell, openClaw, hermes, launcher, keychain,
                                                            [this] { return home; },
                                                            QStringLiteral("http://127.0.0.1:1/v1")}};
    // Signed out, and with no pkill to run: no hand-back reaches it.
    AuthService auth{AuthService::Environment{&keychain, &defaults, QStringLiteral("http://127.0.0.1:1"),
                                              QStringLiteral("http://127.0.0.1:1"), home,
                                              scratch.filePath(QStringLiteral("no-pkill"))}};
    // What the account service would answer; read at each catalog request.
    QList<SoftwareCatalogEntry> catalog;
    SoftwareLibrary library{SoftwareLibrary::Services{
        detection, installer, monitor, store, resources,
        [this]() -> QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> { co_return catalog; }}};

    BenchServices() { QDir().mkpath(home); }

    SoftwareListViewModel::Services services() {
        return SoftwareListViewModel::Services{library, agents, auth};
    }

    // `count` entries in the four categories, every tenth with `detect` as its detection
    // command (with %1 for the entry's number), the others with none.
    static QList<SoftwareCatalogEntry> makeCatalog(int count, const QString& detect = {}) {
        static const SoftwareCategory categories[] = {SoftwareCategory::runtime, SoftwareCategory::model,
                                                      SoftwareCategory::tool, SoftwareCategory::framework};
        QList<SoftwareCatalogEntry> list;
        for (int i = 0; i < count; ++i) {
            SoftwareCatalogEntry e;
            e.id = QStringLiteral("software-%1").arg(i);
            e.name = QStringLiteral("Program %1").arg(i);
            e.description = QStringLiteral("An AI program, number %1 of the catalog").arg(i);
            e.category = categories[i % 4];
            e.iconName = QStringLiteral("cpu");
            e.installCommand = QStringLiteral("true");
            e.uninstallCommand = QStringLiteral("true");
            if (!detect.isEmpty())
                e.detectCommand = detect.arg(i);
            list << e;
        }
        return list;
    }
};

} // namespace kavoro::bench
