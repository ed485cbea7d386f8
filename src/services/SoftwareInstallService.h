#pragma once

#include "models/SoftwareCatalogEntry.h"
#include "models/SoftwareStatus.h"
#include "services/InstallError.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace kavoro {

class ShellService;
class SoftwareDetectionService;

// Install, upgrade, uninstall, start and stop of one catalog program through the shell runner.
//
// Callbacks are called on the main thread, synchronously, in the order the operations list
// (status and output interleaved). A caller may apply each one directly; every callback of an
// operation has been made before its task completes, except the output of `start`, which
// arrives while the started command runs. Persisting a status is the caller's business.
class SoftwareInstallService {
public:
    using OutputHandler = std::function<void(const QString& text)>;
    using StatusHandler = std::function<void(SoftwareStatus status)>;

    SoftwareInstallService(ShellService& shell, SoftwareDetectionService& detection);

    static SoftwareInstallService& shared();

    // Throw InstallError (missing command, missing dependency, non-zero exit) or
    // ShellLaunchError (the shell cannot be started). `dependencies` are the catalog entries
    // of the program's dependencies that the catalog lists.
    QCoro::Task<void> install(SoftwareCatalogEntry entry, QList<SoftwareCatalogEntry> dependencies,
                              OutputHandler onOutput, StatusHandler onStatusChange);
    QCoro::Task<void> upgrade(SoftwareCatalogEntry entry, OutputHandler onOutput,
                              StatusHandler onStatusChange);
    QCoro::Task<void> uninstall(SoftwareCatalogEntry entry, OutputHandler onOutput,
                                StatusHandler onStatusChange);
    // Writes the banner and starts the command in the background; returns at once.
    QCoro::Task<void> start(SoftwareCatalogEntry entry, OutputHandler onOutput);
    // Runs the stop command and gives its exit status; a failing one is reported in the
    // output with its status and what it printed. Whether the program still runs is the
    // caller's to check.
    QCoro::Task<qint32> stop(SoftwareCatalogEntry entry, OutputHandler onOutput);
    // Terminates the streaming command launched last, whoever launched it.
    QCoro::Task<void> cancelInstall();

private:
    struct Operation;
    QCoro::Task<void> runCommand(const Operation& operation, QString command, QString name,
                                 OutputHandler onOutput, StatusHandler onStatusChange);

    ShellService& m_shell;
    SoftwareDetectionService& m_detection;
};

} // namespace kavoro
