#include "services/ShellService.h"

#include "services/ShellLaunchError.h"
#include "utilities/FireAndForget.h"
#include "utilities/ShellQuoting.h"
#include "utilities/TextCoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <coroutine>
#include <memory>
#include <mutex>

#include <csignal>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kavoro {

const QString ShellService::defaultPath =
    QStringLiteral("/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");

namespace {

// Resumes the awaiting coroutine once the process has started or failed to start
// (`untilFinished` false), or once it has ended or failed to start (`untilFinished` true).
// Never waits on a timer. The resumption is queued, so the coroutine never runs (and never
// destroys the process) inside one of the process's own signals.
class ProcessAwaiter {
public:
    ProcessAwaiter(QProcess& process, bool untilFinished)
        : m_process(process), m_untilFinished(untilFinished) {}

    bool await_ready() const {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        return !m_untilFinished && m_process.state() == QProcess::Running;
    }

    void await_suspend(std::coroutine_handle<> awaiting) {
        QProcess* process = &m_process;
        auto connections = std::make_shared<QList<QMetaObject::Connection>>();
        auto wake = [process, awaiting, connections] {
            if (connections->isEmpty())
                return;
            for (const auto& c : *connections)
                QObject::disconnect(c);
            connections->clear();
            QMetaObject::invokeMethod(
                process, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        };
        if (m_untilFinished)
            connections->append(QObject::connect(process, &QProcess::finished, process, wake));
        else
            connections->append(QObject::connect(process, &QProcess::started, process, wake));
        connections->append(QObject::connect(process, &QProcess::errorOccurred, process,
                                             [wake](QProcess::ProcessError error) {
                                                 if (error == QProcess::FailedToStart)
                                                     wake();
                                             }));
    }

    void await_resume() const {}

private:
    QProcess& m_process;
    bool m_untilFinished;
};

// A streamed command's output comes in chunks of up to a megabyte, each allocated and freed
// again at once. glibc would map every such chunk afresh and hand its pages back on free, so
// each megabyte of output would be faulted in anew: keep up to 16 MB of freed memory instead.
void keepChunkMemory() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 16 << 20);
    });
#endif
}

qint32 exitStatus(const QProcess& process) {
    // Qt reports the signal's number as the exit code of a child that a signal ended.
    return qint32(process.exitCode());
}

QString decodedTrimmed(const QByteArray& bytes) {
    return decodeUtf8Strict(bytes).value_or(QString()).trimmed();
}

void throwIfNotStarted(const QProcess& process) {
    if (process.error() == QProcess::FailedToStart && process.state() == QProcess::NotRunning)
        throw ShellLaunchError(process.errorString());
}

// Where the batch command `index` leaves its output stream `stream` ("out", "err").
QString batchOutputPath(const QString& dirPath, qsizetype index, const char* stream) {
    return dirPath + QLatin1Char('/') + QString::number(index) + QLatin1Char('.') + QLatin1String(stream);
}

// The commands from `from` on go in a script file, not on the command line, whose length is
// limited. The error when the file cannot be written.
std::optional<QString> writeBatchScript(const QStringList& commands, qsizetype from, const QString& dirPath,
                                        const QString& scriptPath, const QByteArray& mark,
                                        bool collectErrors) {
    QByteArray script;
    for (qsizetype i = from; i < commands.size(); ++i) {
        const QByteArray errors = collectErrors
                                      ? singleQuotedShellWord(batchOutputPath(dirPath, i, "err")).toUtf8()
                                      : QByteArray("/dev/null");
        script += "( eval " + singleQuotedShellWord(commands[i]).toUtf8() + " ) >" +
                  singleQuotedShellWord(batchOutputPath(dirPath, i, "out")).toUtf8() + " 2>" + errors +
                  "\nprint -r -- \"" + mark + ' ' + QByteArray::number(i) + " $?\"\n";
    }
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size() || !file.flush())
        return file.errorString();
    return std::nullopt;
}

} // namespace

ShellService::ShellService(QString homeDirectory, QObject* parent)
    : QObject(parent), m_homeDirectory(std::move(homeDirectory)), m_shellProgram(QStringLiteral("/bin/zsh")) {
    if (QCoreApplication::instance())
        m_runnerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/kavoro-shell-runner");
}

ShellService::~ShellService() = default;

ShellService& ShellService::shared() {
    static ShellService* instance = new ShellService(QDir::homePath());
    return *instance;
}

void ShellService::setInheritedEnvironment(std::optional<QProcessEnvironment> environment) {
    m_inheritedEnvironment = std::move(environment);
}

void ShellService::setShellProgram(QString program) {
    m_shellProgram = std::move(program);
}

void ShellService::setRunnerProgram(QString program) {
    m_runnerProgram = std::move(program);
}

bool ShellService::canReap() const {
    // The runner starts the shell itself, so a shell that cannot start would only show as an
    // exit status: such a shell is launched directly and fails to start as it is.
    const QFileInfo runner(m_runnerProgram);
    const QFileInfo shell(m_shellProgram);
    return !m_runnerProgram.isEmpty() && runner.isFile() && runner.isExecutable() && shell.isAbsolute() &&
           shell.isFile() && shell.isExecutable();
}

QProcessEnvironment ShellService::buildEnvironment(const QProcessEnvironment& extra) const {
    QProcessEnvironment env =
        m_inheritedEnvironment ? *m_inheritedEnvironment : QProcessEnvironment::systemEnvironment();
    const QString path = QStringLiteral("PATH");
    if (!env.isEmpty() && env.contains(path))
        env.insert(path, defaultPath + QLatin1Char(':') + env.value(path));
    else
        env.insert(path, defaultPath);
    env.insert(QStringLiteral("HOME"), m_homeDirectory);
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(extra);
    return env;
}

void ShellService::prepare(QProcess& process, const QString& command, const QProcessEnvironment& extra,
                           bool reaped) const {
    const QStringList arguments{QStringLiteral("-l"), QStringLiteral("-c"), command};
    if (reaped) {
        process.setProgram(m_runnerProgram);
        process.setArguments(QStringList{QString::number(killGrace.count()), m_shellProgram} + arguments);
    } else {
        process.setProgram(m_shellProgram);
        process.setArguments(arguments);
    }
    process.setProcessEnvironment(buildEnvironment(extra));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // A session of its own makes the child the leader of a new process group (what a cancel
    // signals) and detaches it from any terminal it could otherwise be stopped by.
    process.setChildProcessModifier([] { ::setsid(); });
}

QCoro::Task<ShellResult> ShellService::run(QString command) {
    auto runner = co_await m_runner.lock();
    QProcess process;
    prepare(process, command);
    process.start();
    co_await ProcessAwaiter(process, true);
    throwIfNotStarted(process);
    // Qt reads both pipes into its buffers as data arrives, so neither fills up meanwhile.
    ShellResult result;
    result.exitCode = exitStatus(process);
    result.output = decodedTrimmed(process.readAllStandardOutput());
    result.error = decodedTrimmed(process.readAllStandardError());
    co_return result;
}

QCoro::Task<qint32> ShellService::runWithStreaming(QString command, OutputHandler onOutput,
                                                   QProcessEnvironment extraEnvironment) {
    auto process = std::make_unique<QProcess>();
    QProcess* p = process.get();
    keepChunkMemory();
    bool reaped = false;
    auto deliver = [onOutput](const QByteArray& chunk) {
        if (chunk.isEmpty())
            return;
        if (const auto text = decodeUtf8Strict(chunk))
            onOutput(*text);
    };
    {
        auto runner = co_await m_runner.lock();
        reaped = canReap();
        prepare(*p, command, extraEnvironment, reaped);
        QObject::connect(p, &QProcess::readyReadStandardOutput, p,
                         [p, deliver] { deliver(p->readAllStandardOutput()); });
        QObject::connect(p, &QProcess::readyReadStandardError, p,
                         [p, deliver] { deliver(p->readAllStandardError()); });
        p->start();
        co_await ProcessAwaiter(*p, false);
        throwIfNotStarted(*p);
        m_currentStreamingProcess = p;
        m_currentStreamingReaped = reaped;
    }
    co_await ProcessAwaiter(*p, true);
    // What Qt read after its last notification is still passed on, so nothing the command
    // wrote before it ended is lost.
    deliver(p->readAllStandardOutput());
    deliver(p->readAllStandardError());
    QObject::disconnect(p, nullptr, nullptr, nullptr);
    fireAndForget(clearCurrentStreamingProcess());
    co_return exitStatus(*p);
}

QCoro::Task<QList<std::optional<ShellResult>>> ShellService::runEach(QStringList commands,
                                                                     bool collectErrors) {
    QList<std::optional<ShellResult>> results(commands.size());
    if (commands.isEmpty())
        co_return results;
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("kavoro-batch-XXXXXX")));
    if (!dir.isValid())
        throw ShellLaunchError(dir.errorString());
    const QString dirPath = dir.path();
    const auto outputPath = [dirPath](qsizetype index, const char* stream) {
        return batchOutputPath(dirPath, index, stream);
    };
    // A mark no login profile prints, so only the script's own reports count.
    const QByteArray mark = QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString scriptPath = dir.filePath(QStringLiteral("batch.zsh"));

    // Each finished command reports "<mark> <index> <status>" on the shell's standard output.
    QByteArray pending;
    qsizetype lastReported = -1;
    const auto collect = [&](const QByteArray& bytes) {
        pending += bytes;
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
            const QList<QByteArray> fields = pending.mid(start, end - start).split(' ');
            start = end + 1;
            bool indexOk = false;
            bool statusOk = false;
            if (fields.size() != 3 || fields[0] != mark)
                continue;
            const qsizetype index = fields[1].toLongLong(&indexOk);
            const qint32 status = fields[2].toInt(&statusOk);
            if (!indexOk || !statusOk || index < 0 || index >= results.size())
                continue;
            ShellResult result;
            result.exitCode = status;
            for (const auto& [stream, text] :
                 {std::pair{"out", &result.output}, std::pair{"err", &result.error}}) {
                if (!collectErrors && text == &result.error)
                    continue;
                QFile file(outputPath(index, stream));
                if (file.open(QIODevice::ReadOnly))
                    *text = decodedTrimmed(file.readAll());
                file.remove();
            }
            results[index] = result;
            lastReported = std::max(lastReported, index);
        }
        pending.remove(0, start);
    };

    qsizetype from = 0;
    while (from < commands.size()) {
        QProcess process;
        try {
            // Written on a worker thread: for a large catalog the script is megabytes.
            QFuture<std::optional<QString>> written =
                QtConcurrent::run(writeBatchScript, commands, from, dirPath, scriptPath, mark, collectErrors);
            if (const std::optional<QString> error = co_await written)
                throw ShellLaunchError(*error);
            auto runner = co_await m_runner.lock();
            prepare(process, QStringLiteral(". ") + singleQuotedShellWord(scriptPath));
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                             [&] { collect(process.readAllStandardOutput()); });
            process.start();
            co_await ProcessAwaiter(process, false);
            throwIfNotStarted(process);
        } catch (const ShellLaunchError&) {
            if (from == 0)
                throw;
            break; // what ran so far keeps its results
        }
        co_await ProcessAwaiter(process, true);
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        collect(process.readAllStandardOutput());
        pending.clear();
        // A command that ended the shell itself (it killed $$) has no result; the ones after it
        // run in a new shell, as they would have in shells of their own.
        from = std::max(from, lastReported + 1) + 1;
    }
    co_return results;
}

QCoro::Task<void> ShellService::clearCurrentStreamingProcess() {
    QPointer<ShellService> self(this);
    auto runner = co_await m_runner.lock();
    if (self)
        self->m_currentStreamingProcess.clear();
}

QCoro::Task<void> ShellService::cancelCurrentProcess() {
    auto runner = co_await m_runner.lock();
    if (QProcess* process = m_currentStreamingProcess.data();
        process && process->state() != QProcess::NotRunning) {
        const qint64 pid = process->processId();
        // Never a computed group of 0 or 1: kill(-1, ...) reaches every process there is.
        if (pid > 1 && m_currentStreamingReaped) {
            // The shell runner passes the request on to everything below it and kills what is
            // left after the grace. Not yet reaped, the number is still our child's.
            ::kill(pid_t(pid), SIGTERM);
        } else if (pid > 1) {
            const pid_t group = pid_t(pid);
            if (::kill(-group, SIGTERM) != 0) {
                ::kill(group, SIGTERM);
            } else {
                // Members that ignore the request (a trapped TERM) must not outlive the cancel.
                // The group id stays reserved while any member lives, so it names no stranger.
                QTimer::singleShot(killGrace, [group] {
                    if (::kill(-group, 0) == 0)
                        ::kill(-group, SIGKILL);
                });
            }
        }
    }
    m_currentStreamingProcess.clear();
}

} // namespace kavoro
