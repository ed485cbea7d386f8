#pragma once

#include "services/RunningApp.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace kavoro {

// The last stage of an update: a bash script "update.sh" in the work directory that, once
// this process has ended, swaps the verified new bundle in for the running one and starts
// it, and the termination of this process after the script has started.
//
// The swap never leaves the app without a whole bundle: the new bundle is first staged
// beside the running one (same file system), the running one is then renamed to its backup
// and the staged one renamed into place; renames never nest, the backup is restored only
// when there is one, and at the first failure the old app is started again.
class RelaunchHandOver : public QObject {
    Q_OBJECT

public:
    // How this process ends after the script has started. Tests put their own in.
    struct Termination {
        // The app's normal termination path.
        std::function<void()> requestTermination;
        // Ends the process with status 0 at once.
        std::function<void()> forceExit;
    };
    // Leaves the application's event loops without asking its windows (the update sheet
    // stays open until the end); the forced exit is _exit(0).
    static Termination applicationTermination();

    static constexpr const char* scriptFileName = "update.sh";
    static constexpr int terminationDelayMs = 500;
    static constexpr int forcedExitDelayMs = 3000;

    explicit RelaunchHandOver(Termination termination = applicationTermination(), QObject* parent = nullptr);

    static RelaunchHandOver& shared();

    // The script for the app whose process is `processId`, with the new bundle at
    // `newAppPath` taking the place of the bundle at `oldAppPath` (whose executable is
    // `executableName`), removing `workDirectory` at its end. Lines joined by line feeds,
    // without a final one; every path is one single-quoted shell word.
    static QString scriptText(qint64 processId, const QString& newAppPath, const QString& oldAppPath,
                              const QString& workDirectory, const QString& executableName);

    // The hand-over, the installation's last step after it has reported "即将重启应用...".
    // May be called from any thread. Refuses (RelaunchError) unless `runningApp` is a bundle
    // that holds its executable and `newAppPath` a bundle holding an executable of the same
    // name; writes the script into `workDirectory` atomically (FileError) and runs
    // "/bin/chmod +x" on it (RelaunchError when it cannot be started). Nothing has been
    // started when it throws. Then, on the main thread, executeUpdate() starts the script;
    // when bash cannot be started, `onLaunchFailure` is called there with the error and this
    // process keeps running.
    void handOver(const QString& workDirectory, const QString& newAppPath, const RunningApp& runningApp,
                  std::function<void(std::exception_ptr)> onLaunchFailure);

    // The hand-over as the self-updater makes it, on the main thread: reports the step
    // "即将重启应用..." to `onProgress`, then handOver(). Any failure calls `onFailure` and then
    // `alert` with the error's display text; a failure to prepare the script also writes the
    // console line "❌ 更新安装失败: " with it first.
    void relaunch(const QString& workDirectory, const QString& newAppPath, const RunningApp& runningApp,
                  std::function<void()> onFailure, std::function<void(const QString&)> onProgress,
                  std::function<void(const QString&)> alert);

    // Starts "/bin/bash <scriptPath>" detached, its output on the null device, and asks the
    // app to terminate 0.5 s later, forcing the exit at 3.0 s. Main thread only.
    void executeUpdate(const QString& scriptPath, std::function<void(std::exception_ptr)> onLaunchFailure);

    // The program that runs the script; tests point it at one that cannot start.
    void setBashPath(const QString& path) { m_bashPath = path; }

private:
    Termination m_termination;
    QString m_bashPath = QStringLiteral("/bin/bash");
};

} // namespace kavoro
