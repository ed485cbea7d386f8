/*
 * Replaces the running app's bundle with a new one by handing the work to a bash script that
 * outlives this process. relaunch() reports progress and failures around handOver(), which checks
 * both bundles, writes the script into the work directory and queues executeUpdate() on the main
 * queue. That starts the script detached and then schedules the end of this process, which the
 * script waits for before it moves anything. Failures before queuing are thrown; a failed script
 * launch arrives later through a callback, and relaunch() treats the two alike.
 */
#include "services/RelaunchHandOver.h"

#include "platform/BundleLauncher.h"
#include "services/FailureText.h"
#include "services/RelaunchError.h"
#include "utilities/AtomicFile.h"
#include "utilities/Console.h"
#include "utilities/DescribedError.h"
#include "utilities/MainQueue.h"
#include "utilities/ShellQuoting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

namespace kavoro {

namespace {

QString executableInBundle(const QString& bundlePath, const QString& executableName) {
    return QDir(bundlePath).filePath(QStringLiteral("Contents/MacOS/") + executableName);
}

// Refuses what the script must not work on: outside a bundle it would move and delete a
// plain directory, and a new bundle without the executable could not be started again.
void checkBundles(const QString& newAppPath, const RunningApp& runningApp) {
    // The script polls this id with kill -0, where 0 and negative numbers address process groups
    // instead of one process, so the wait would not follow the app.
    if (runningApp.processId <= 1)
        throw RelaunchError(QStringLiteral("无效的进程号: %1").arg(runningApp.processId));
    const QFileInfo executable(runningApp.executablePath);
    const QString name = executable.fileName();
    const QFileInfo bundle(runningApp.bundlePath);
    // The running executable must be the very file at Contents/MacOS in the bundle. The existence
    // tests come first because canonicalFilePath() is empty for a missing file, and two empty
    // paths would compare equal. Links are resolved, so a bundle reached through a link still
    // passes.
    const QFileInfo bundled(executableInBundle(runningApp.bundlePath, name));
    if (name.isEmpty() || !bundle.isDir() || !executable.isFile() || !bundled.isFile() ||
        bundled.canonicalFilePath() != executable.canonicalFilePath() ||
        bundle.canonicalFilePath() == QDir::rootPath())
        throw RelaunchError(QStringLiteral("当前应用不在应用程序包中: ") + runningApp.bundlePath);
    // The new bundle is searched for the old executable's name, because the script launches that
    // name after the swap; a renamed executable is refused here while the old version is still in
    // place.
    const QFileInfo newExecutable(executableInBundle(newAppPath, name));
    if (!newExecutable.isFile() || !newExecutable.isExecutable())
        throw RelaunchError(QStringLiteral("新版本中缺少可执行文件: ") + newExecutable.filePath());
}

} // namespace

RelaunchHandOver::Termination RelaunchHandOver::applicationTermination() {
    // exit(), not quit(): quit() first asks every window to close, and the update sheet refuses
    // while its installation runs, which it still does at this point; the quit was then dropped
    // and only the forced exit ended the process.
    return {[] { QCoreApplication::exit(0); },
            [] {
                // _exit() runs no exit handlers and flushes no stdio buffers, so console lines
                // still buffered would be lost without this.
                std::fflush(stdout);
                ::_exit(0);
            }};
}

RelaunchHandOver::RelaunchHandOver(Termination termination, QObject* parent)
    : QObject(parent), m_termination(std::move(termination)) {}

RelaunchHandOver& RelaunchHandOver::shared() {
    static RelaunchHandOver* instance = new RelaunchHandOver;
    return *instance;
}

// For an old app at /opt/K.app the new one is moved to /opt/K.app.new, the old one to
// /opt/K.app.backup, and the staged one then takes the free name. HAVE_BACKUP turns 1 only after
// the second move, so abort puts back a backup made by this run and not a stale one. mv -T keeps a
// move from landing inside an existing directory. The work directory holds the script itself and
// is therefore removed last, after the launch.
QString RelaunchHandOver::scriptText(qint64 processId, const QString& newAppPath, const QString& oldAppPath,
                                     const QString& workDirectory, const QString& executableName) {
    // The paths are quoted as single shell words, so spaces or quotes in them do not split the
    // assignments. The wait makes at most 300 checks 0.1 s apart, about 30 s, and then the script
    // goes on.
    const QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("# Kavoro 自动更新脚本"),
        QStringLiteral("CURRENT_PID=%1").arg(processId),
        QStringLiteral("NEW_APP=") + singleQuotedShellWord(newAppPath),
        QStringLiteral("OLD_APP=") + singleQuotedShellWord(oldAppPath),
        QStringLiteral("WORK_DIR=") + singleQuotedShellWord(workDirectory),
        QString(),
        QStringLiteral("echo \"等待 Kavoro 退出 (PID: $CURRENT_PID)...\""),
        QString(),
        // Checked ten times a second, so the new version starts right after this process ends.
        QStringLiteral("# 等待旧进程退出（最多30秒）"),
        QStringLiteral("for i in $(seq 1 300); do"),
        QStringLiteral("    if ! kill -0 $CURRENT_PID 2>/dev/null; then"),
        QStringLiteral("        break"),
        QStringLiteral("    fi"),
        QStringLiteral("    sleep 0.1"),
        QStringLiteral("done"),
        QString(),
        QStringLiteral("STAGED=\"${OLD_APP}.new\""),
        QStringLiteral("BACKUP=\"${OLD_APP}.backup\""),
        QStringLiteral("HAVE_BACKUP=0"),
        QString(),
        QStringLiteral("launch() {"),
        QStringLiteral("    ") + BundleLauncher::shellCommand(QStringLiteral("\"$OLD_APP\""), executableName),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("# 任何一步失败：放回旧版本并重新启动"),
        QStringLiteral("abort() {"),
        QStringLiteral("    echo \"更新失败，正在恢复旧版本...\""),
        QStringLiteral("    if [ $HAVE_BACKUP -eq 1 ]; then"),
        QStringLiteral("        mv -T \"$BACKUP\" \"$OLD_APP\""),
        QStringLiteral("    fi"),
        QStringLiteral("    rm -rf \"$STAGED\""),
        QStringLiteral("    launch"),
        QStringLiteral("    rm -rf \"$WORK_DIR\""),
        QStringLiteral("    exit 1"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("# 新版本先放到旧版本旁边，之后只在同一文件系统内改名"),
        QStringLiteral("rm -rf \"$STAGED\""),
        QStringLiteral("mv -T \"$NEW_APP\" \"$STAGED\" || abort"),
        QString(),
        QStringLiteral("# 备份旧版本"),
        QStringLiteral("if [ -d \"$OLD_APP\" ]; then"),
        QStringLiteral("    rm -rf \"$BACKUP\""),
        QStringLiteral("    mv -T \"$OLD_APP\" \"$BACKUP\" || abort"),
        QStringLiteral("    HAVE_BACKUP=1"),
        QStringLiteral("    echo \"旧版本已备份到: $BACKUP\""),
        QStringLiteral("fi"),
        QString(),
        QStringLiteral("# 移动新版本到位"),
        QStringLiteral("mv -T \"$STAGED\" \"$OLD_APP\" || abort"),
        QString(),
        QStringLiteral("echo \"更新成功，正在启动新版本...\""),
        QStringLiteral("rm -rf \"$BACKUP\""),
        QStringLiteral("launch"),
        QString(),
        QStringLiteral("# 清理临时目录"),
        QStringLiteral("rm -rf \"$WORK_DIR\""),
    };
    return lines.join(QLatin1Char('\n'));
}

// Throws when a check, the script file or the start of chmod fails; nothing has been moved by
// then. `onLaunchFailure` is used only for the later start of bash, when this call has already
// returned.
void RelaunchHandOver::handOver(const QString& workDirectory, const QString& newAppPath,
                                const RunningApp& runningApp,
                                std::function<void(std::exception_ptr)> onLaunchFailure) {
    consoleLine(QStringLiteral("📍 当前应用路径: ") + runningApp.bundlePath);
    // Comes before the script is written, since the script deletes and renames at these paths
    // without checking them again.
    checkBundles(newAppPath, runningApp);

    const QString scriptPath = QDir(workDirectory).filePath(QString::fromLatin1(scriptFileName));
    const QString text = scriptText(runningApp.processId, newAppPath, runningApp.bundlePath, workDirectory,
                                    QFileInfo(runningApp.executablePath).fileName());
    writeFileAtomically(scriptPath, text.toUtf8());

    QProcess chmod;
    chmod.setProgram(QStringLiteral("/bin/chmod"));
    chmod.setArguments({QStringLiteral("+x"), scriptPath});
    chmod.start();
    // -1 waits without a time limit; false means that chmod could not be started at all.
    if (!chmod.waitForStarted(-1))
        throw RelaunchError(chmod.errorString());
    chmod.waitForFinished(-1); // its status does not matter: bash runs the script either way

    // The queued call can run after this object is gone; the guarded pointer is then null, and
    // neither the script nor the failure callback is run.
    QPointer<RelaunchHandOver> self(this);
    postToMainQueue([self, scriptPath, onLaunchFailure = std::move(onLaunchFailure)]() mutable {
        if (self)
            self->executeUpdate(scriptPath, std::move(onLaunchFailure));
    });
}

void RelaunchHandOver::relaunch(const QString& workDirectory, const QString& newAppPath,
                                const RunningApp& runningApp, std::function<void()> onFailure,
                                std::function<void(const QString&)> onProgress,
                                std::function<void(const QString&)> alert) {
    const QString step = QStringLiteral("即将重启应用...");
    consoleLine(QStringLiteral("🔄 ") + step);
    if (onProgress)
        onProgress(step);
    // Captures copies, since a failed launch calls it after relaunch() has returned. The directory
    // goes first, then the caller's state is reset through onFailure, and the alert comes last. An
    // empty path is skipped because QDir takes it for the current directory, which would be
    // deleted.
    auto fail = [workDirectory, onFailure, alert](const QString& text) {
        // Nothing was started: what the installation put in the work directory is of no use.
        if (!workDirectory.isEmpty())
            QDir(workDirectory).removeRecursively();
        if (onFailure)
            onFailure();
        if (alert)
            alert(text);
    };
    try {
        handOver(workDirectory, newAppPath, runningApp,
                 [fail](std::exception_ptr error) { fail(failureText(error)); });
    } catch (const DescribedError& e) {
        consoleLine(QStringLiteral("❌ 更新安装失败: ") + e.displayText());
        fail(e.displayText());
    }
}

void RelaunchHandOver::executeUpdate(const QString& scriptPath,
                                     std::function<void(std::exception_ptr)> onLaunchFailure) {
    QProcess script;
    script.setProgram(m_bashPath);
    script.setArguments({scriptPath});
    // The script outlives the app, so it takes no stream from it; its echo lines go to the null
    // device.
    script.setStandardInputFile(QProcess::nullDevice());
    script.setStandardOutputFile(QProcess::nullDevice());
    script.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the script is not ended together with this QProcess or the app. On failure the
    // function returns before the timers are set, and the app keeps running.
    if (!script.startDetached()) {
        const QString description = script.errorString();
        if (onLaunchFailure)
            onLaunchFailure(std::make_exception_ptr(RelaunchError(description)));
        return;
    }
    consoleLine(QStringLiteral("🔄 更新脚本已启动，正在退出当前应用..."));
    // Both delays count from this moment, and the first asks for a normal end. If the process is
    // gone when the second is due, that one never fires; otherwise it forces the exit so that the
    // script's wait can finish. Both timers belong to this object and are dropped if it is
    // destroyed.
    QTimer::singleShot(terminationDelayMs, Qt::PreciseTimer, this,
                       [this] { m_termination.requestTermination(); });
    QTimer::singleShot(forcedExitDelayMs, Qt::PreciseTimer, this, [this] { m_termination.forceExit(); });
}

} // namespace kavoro
