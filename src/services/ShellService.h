#pragma once

#include "services/ShellResult.h"
#include "utilities/AsyncMutex.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QProcess;

namespace kavoro {

// Runs every shell command as `/bin/zsh -l -c <command>` with the inherited environment, the
// default search path in front of PATH, HOME and LANG set. No command has a time limit.
//
// The runner serves one call at a time: `run` holds it until its child has ended, while
// `runWithStreaming` holds it only to launch its child. Every child runs in a process group of
// its own. A streamed command runs below the shell runner program (kavoro-shell-runner, next
// to the application), which reaps for everything the command starts, so cancelling ends the
// whole command, also what it started in sessions of its own; without that program only the
// shell's process group is reached.
//
// Everything runs on the thread that owns the runner (the main thread). Output callbacks are
// called there too, one call per chunk, in the order the chunks were read, and all of a
// child's output has been passed on before its `runWithStreaming` returns.
class ShellService : public QObject {
    Q_OBJECT
public:
    using OutputHandler = std::function<void(const QString& chunk)>;

    static const QString defaultPath;

    // `homeDirectory` becomes HOME of every child.
    explicit ShellService(QString homeDirectory, QObject* parent = nullptr);
    ~ShellService() override;

    static ShellService& shared();

    // The environment children start from; the process's own environment (read at each
    // launch) when not set.
    void setInheritedEnvironment(std::optional<QProcessEnvironment> environment);
    // The shell program; "/bin/zsh" unless changed.
    void setShellProgram(QString program);
    // The shell runner program; "kavoro-shell-runner" next to the application unless changed.
    // Empty, or not an executable file: streamed commands run without it.
    void setRunnerProgram(QString program);

    // Collects both streams until the child has ended. Throws ShellLaunchError only when the
    // shell cannot be started; a non-zero status is a result.
    QCoro::Task<ShellResult> run(QString command);

    // Passes each chunk of standard output and standard error to `onOutput` (chunks that are
    // not valid UTF-8 on their own are dropped) and returns the exit status. The child takes
    // the cancel slot. Throws ShellLaunchError when the shell cannot be started; `onOutput` is
    // then never called and the slot is unchanged. `extraEnvironment` is added to the child's
    // environment (its values win), so a caller can hand over values, secrets among them,
    // without writing them into the command line.
    QCoro::Task<qint32> runWithStreaming(QString command, OutputHandler onOutput,
                                         QProcessEnvironment extraEnvironment = {});

    // How long a cancelled command's processes have to end after the terminate request before
    // they are killed.
    static constexpr std::chrono::milliseconds killGrace{1500};

    // Runs every command as `run` would, all in one login shell: each in a subshell of its
    // own, one after the other, its standard output and error collected apart (files in a
    // private directory, so a background child that keeps them open holds nobody up). One
    // shell instead of one per command; the runner is held only to launch it and the cancel
    // slot is not touched, so other commands run meanwhile. A command the shell never finished
    // (the shell was ended) has no result. Without `collectErrors` standard error is dropped
    // (every `error` is empty), which saves a file per command. Throws ShellLaunchError when
    // the shell cannot start.
    QCoro::Task<QList<std::optional<ShellResult>>> runEach(QStringList commands, bool collectErrors = true);

    // Sends the streaming child launched last (everything it started) the terminate request
    // and empties the slot; what is still there after killGrace is killed. Does not wait for
    // the child's end.
    QCoro::Task<void> cancelCurrentProcess();

    // Whether the cancel slot holds a child.
    bool hasCurrentStreamingProcess() const { return !m_currentStreamingProcess.isNull(); }

private:
    QProcessEnvironment buildEnvironment(const QProcessEnvironment& extra) const;
    // `reaped`: below the shell runner, when there is one to run.
    void prepare(QProcess& process, const QString& command, const QProcessEnvironment& extra = {},
                 bool reaped = false) const;
    bool canReap() const;
    QCoro::Task<void> clearCurrentStreamingProcess();

    QString m_homeDirectory;
    QString m_shellProgram;
    QString m_runnerProgram;
    std::optional<QProcessEnvironment> m_inheritedEnvironment;
    AsyncMutex m_runner;
    QPointer<QProcess> m_currentStreamingProcess;
    bool m_currentStreamingReaped = false;
};

} // namespace kavoro
