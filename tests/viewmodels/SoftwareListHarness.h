#pragma once

#include "models/SoftwareCatalogEntry.h"
#include "platform/ResourceLocator.h"
#include "platform/TerminalLauncher.h"
#include "services/APIService.h"
#include "services/AgentIntegration.h"
#include "services/AuthService.h"
#include "services/HermesChatLauncher.h"
#include "services/HermesService.h"
#include "services/OpenClawService.h"
#include "services/ShellService.h"
#include "services/SoftwareCatalogSource.h"
#include "services/SoftwareDetectionService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareLibrary.h"
#include "services/SoftwareMonitorService.h"
#include "services/SoftwareStore.h"
#include "support/DevServiceProcess.h"
#include "support/HomeLimitedPkill.h"
#include "support/TestKeychain.h"
#include "support/TestSupport.h"
#include "viewmodels/SoftwareListViewModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <memory>

namespace kavoro::test {

inline SoftwareCatalogEntry catalogEntry(const QString& id, const QString& name = {}) {
    SoftwareCatalogEntry e;
    e.id = id;
    e.name = name.isEmpty() ? id : name;
    e.description = QStringLiteral("about ") + e.name;
    e.iconName = QStringLiteral("cpu");
    return e;
}

// Everything a software list controller works with, real and private to one test: a temporary
// home (HOME of every shell child, with ~/bin first on their PATH), user defaults, keychain
// items, the dev service as the account service, a resource directory and a stand-in terminal.
class SoftwareListHarness {
public:
    TemporaryHome home;
    TemporaryHome resourceDir;
    TemporaryHome tools;
    TemporaryHome launcherDir;
    TemporarySettings defaults;
    TestKeychain keychain;
    DevServiceProcess& dev = DevServiceProcess::shared();
    APIService api{dev.origin() + QStringLiteral("/api/v1"), keychain};

    // Left alive on purpose: a background child (a started program, a gateway) may outlive
    // the test, and the task that waits for it keeps using the runner.
    ShellService& shell = *new ShellService(home.path());
    SoftwareDetectionService& detection = *new SoftwareDetectionService(shell);
    SoftwareMonitorService& monitor = *new SoftwareMonitorService(shell);
    SoftwareInstallService& installer = *new SoftwareInstallService(shell, detection);
    SoftwareStore& store = *new SoftwareStore(&defaults.settings());

    OpenClawService openClaw{[this] { return home.path(); }, &shell};
    HermesService hermes{home.path()};
    TerminalLauncher terminal{QStringList{tools.path()}};
    HermesChatLauncher launcher{launcherDir.path(), terminal};
    AgentIntegration agents{AgentIntegration::Collaborators{shell, openClaw, hermes, launcher, keychain,
                                                            [this] { return home.path(); },
                                                            QStringLiteral("http://gateway.test/v1")}};
    ResourceLocator resources{resourceDir.path()};
    // Left alive for the same reason; relaunch() replaces it as a new run of the app would.
    SoftwareLibrary* library = makeLibrary();
    // Signed out; its stored account-switch flag is that of `defaults`.
    AuthService auth{AuthService::Environment{&keychain, &defaults.settings(), dev.origin(), dev.origin(),
                                              home.path(),
                                              home.filePath(QStringLiteral(".kavoro-test-bin/pkill"))}};

    SoftwareListHarness() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                               env.value(QStringLiteral("PATH")));
        shell.setInheritedEnvironment(env);
        installHomeLimitedPkill(home);
    }

    ~SoftwareListHarness() {
        // Ends the streaming child launched last (a gateway, a started program).
        try {
            await(installer.cancelInstall());
        } catch (...) {
        }
        // The store outlives its defaults: nothing of it may be written once they are gone.
        store.flush();
    }

    SoftwareLibrary* makeLibrary() {
        APIService* client = &api;
        return new SoftwareLibrary(
            SoftwareLibrary::Services{detection, installer, monitor, store, resources,
                                      [client] { return SoftwareCatalogSource::loadFromServer(*client); }});
    }

    // A new run: an empty library over the same store.
    void relaunch() { library = makeLibrary(); }

    SoftwareListViewModel::Services services() {
        return SoftwareListViewModel::Services{
            *library,
            agents,
            auth,
        };
    }

    std::shared_ptr<SoftwareListViewModel> make() {
        return std::make_shared<SoftwareListViewModel>(services());
    }

    static QByteArray catalogJson(const QList<SoftwareCatalogEntry>& catalog) {
        QJsonArray array;
        for (const SoftwareCatalogEntry& e : catalog)
            array.append(e.toJson());
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }

    // The account service answers the catalog request with this list.
    void serveCatalog(const QList<SoftwareCatalogEntry>& catalog) {
        serveCatalogReply(200, R"({"code":0,"message":"ok","data":)" + catalogJson(catalog) + "}");
    }
    void serveCatalogReply(int status, const QByteArray& body) {
        dev.reset();
        DevServiceProcess::Reply reply;
        reply.path = QStringLiteral("/api/v1/software/catalog");
        reply.status = status;
        reply.body = body;
        dev.setReply(reply);
    }

    // Serves `catalog` and runs a whole load.
    void load(SoftwareListViewModel& vm, const QList<SoftwareCatalogEntry>& catalog) {
        serveCatalog(catalog);
        await(vm.loadData());
    }

    // An executable on the children's PATH.
    void writeTool(const QString& name, const QByteArray& script) {
        home.write(QStringLiteral("bin/") + name, script, true);
    }

    QString readHome(const QString& relative) const {
        QFile file(home.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<missing>");
    }

    AISoftwarePtr item(const QString& id) const { return library->item(id); }

    // A process of this test's home named `name` (the process check sees only those); it ends
    // with the returned object.
    std::unique_ptr<QProcess> runProcessNamed(const QString& name) {
        QFile::link(QStringLiteral("/usr/bin/sleep"), tools.filePath(name));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environmentWithHome(home));
        process->start(tools.filePath(name), {QStringLiteral("30")});
        process->waitForStarted();
        return process;
    }

    // What the defaults file holds once the queued writes have ended.
    std::optional<SoftwareStatus> storedStatus(const QString& id) const {
        store.flush();
        const auto records = store.loadAll();
        if (!records.contains(id))
            return std::nullopt;
        return records.value(id).status;
    }
};

// What an operation did, in order: status and version changes of one item, the saves that the
// controller's change notification follows, the busy flag and the error text.
struct Timeline {
    QStringList events;

    void watch(SoftwareListViewModel& vm, AISoftware& item, SoftwareStore& store) {
        QObject::connect(&item, &AISoftware::statusChanged, &vm,
                         [this, &item] { events << QStringLiteral("status:") + rawValue(item.status()); });
        QObject::connect(&item, &AISoftware::versionChanged, &vm,
                         [this, &item] { events << QStringLiteral("version:") + item.version(); });
        QObject::connect(&vm, &SoftwareListViewModel::changed, &vm, [this, &item, &store] {
            const auto records = store.loadAll();
            events << QStringLiteral("saved:") + (records.contains(item.id())
                                                      ? rawValue(records.value(item.id()).status)
                                                      : QStringLiteral("<none>"));
        });
        QObject::connect(&vm, &SoftwareListViewModel::isOperatingChanged, &vm, [this, &vm] {
            events << (vm.isOperating() ? QStringLiteral("operating") : QStringLiteral("idle"));
        });
        QObject::connect(&vm, &SoftwareListViewModel::errorMessageChanged, &vm, [this, &vm] {
            events << QStringLiteral("error:") + vm.errorMessage().value_or(QStringLiteral("<none>"));
        });
    }
};

} // namespace kavoro::test
