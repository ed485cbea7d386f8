#include "support/OpenClawStandIn.h"

#include "support/HomeLimitedPkill.h"

#include "StandInScripts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace kavoro::test {

namespace {

// A file that does not exist yet gives an empty list, so "no calls so far" needs no special case;
// the newline at the end adds no empty entry.
QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Empty when the process has ended or its entry may not be read; the callers take that as no match
// or not running.
QByteArray readProc(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A port nobody listens on now; the gateway takes it later.
quint16 freePort() {
    // Port 0 lets the system choose. The server closes on return, which frees the port for the
    // gateway; 0 comes back when listening fails.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

} // namespace

// Keeps a reference to the home, which must outlive this object because the destructor still looks
// up processes by its path.
OpenClawStandIn::OpenClawStandIn(const TemporaryHome& home, bool installProgram)
    : m_home(home), m_port(freePort()) {
    if (installProgram)
        home.write(QStringLiteral(".openclaw/bin/openclaw"), standins::openClawProgram(), true);
    home.write(QStringLiteral(".openclaw/node/bin/node"), standins::nodeProgram(), true);
    home.write(QStringLiteral(".old-node/bin/node"), "#!/bin/sh\necho v20.20.2\n", true);
    // Written before installHomeLimitedPkill(), which reads this profile and adds its own PATH
    // line at the end; that puts the pkill directory in front of both directories named here.
    home.write(QStringLiteral(".zprofile"),
               "export PATH=\"$HOME/.old-node/bin:$HOME/.npm-global/bin:$PATH\"\n"
               "export OPENCLAW_GATEWAY_PORT=" +
                   QByteArray::number(m_port) + "\n");
    installHomeLimitedPkill(home);
}

// The profile already has .npm-global/bin on the PATH, so only the program file has to change
// place.
void OpenClawStandIn::installOnSearchPathOnly() const {
    QFile::remove(m_home.filePath(QStringLiteral(".openclaw/bin/openclaw")));
    m_home.write(QStringLiteral(".npm-global/bin/openclaw"), standins::openClawProgram(), true);
}

void OpenClawStandIn::setting(const QString& name, const QByteArray& value) const {
    m_home.write(QStringLiteral(".openclaw/stand-in-") + name, value);
}

// The existence of the file is the switch and its content stays empty, so turning the failure off
// means removing the file.
void OpenClawStandIn::setPluginInstallFails(bool fails) const {
    if (fails)
        setting(QStringLiteral("plugin-install-fails"), "");
    else
        QFile::remove(m_home.filePath(QStringLiteral(".openclaw/stand-in-plugin-install-fails")));
}

void OpenClawStandIn::installWeChatPlugin() const {
    m_home.write(QStringLiteral(".openclaw/extensions/openclaw-weixin/package.json"),
                 "{\"name\": \"openclaw-weixin\"}\n");
}

void OpenClawStandIn::setListenDelay(double seconds) const {
    setting(QStringLiteral("listen-delay"), QByteArray::number(seconds));
}

QJsonObject OpenClawStandIn::qqBotChannel() const {
    QFile file(m_home.filePath(QStringLiteral(".openclaw/openclaw.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing key or unparsable JSON turns into an empty object at each step, so the result is
    // simply empty.
    const QJsonObject channels =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("channels")).toObject();
    return channels.value(QStringLiteral("qqbot")).toObject();
}

// The flag file marks the absence of the command, hence the reversed sense: true removes it, false
// creates it.
void OpenClawStandIn::setHasApprovalsCommand(bool has) const {
    if (has)
        QFile::remove(m_home.filePath(QStringLiteral(".openclaw/stand-in-no-approvals")));
    else
        setting(QStringLiteral("no-approvals"), "");
}

QByteArray OpenClawStandIn::storedApprovals() const {
    QFile file(m_home.filePath(QStringLiteral(".openclaw/state/approvals.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

OpenClawStandIn::~OpenClawStandIn() {
    stopProcesses();
}

void OpenClawStandIn::setLoginMode(LoginMode mode) const {
    const char* text = "phrase";
    switch (mode) {
    case LoginMode::phrase:
        text = "phrase";
        break;
    case LoginMode::phraseThenFailure:
        text = "phrase-then-failure";
        break;
    case LoginMode::exitZeroWithoutPhrase:
        text = "exit-zero";
        break;
    case LoginMode::splitPhrase:
        text = "split";
        break;
    case LoginMode::failure:
        text = "failure";
        break;
    case LoginMode::waitForRelease:
        text = "wait";
        break;
    case LoginMode::pendingThenFailure:
        text = "pending";
        break;
    }
    setting(QStringLiteral("login-mode"), text);
}

void OpenClawStandIn::release() const {
    setting(QStringLiteral("release"), "");
}

QStringList OpenClawStandIn::calls() const {
    return lines(m_home.filePath(QStringLiteral(".openclaw/stand-in-calls")));
}

QStringList OpenClawStandIn::pkillCalls() const {
    return lines(m_home.filePath(QStringLiteral(".kavoro-test-bin/pkill-calls")));
}

int OpenClawStandIn::gatewayStarts() const {
    return int(lines(m_home.filePath(QStringLiteral(".openclaw/stand-in-gateway-starts"))).size());
}

std::unique_ptr<ShellService> OpenClawStandIn::makeShell() const {
    return std::make_unique<ShellService>(m_home.path());
}

// Walks the numeric entries of /proc and leaves out the test process itself, which could otherwise
// be killed by stopProcesses() when it has the same HOME.
QList<qint64> OpenClawStandIn::processesWith(const QString& text) const {
    const QByteArray home = "HOME=" + m_home.path().toUtf8();
    QList<qint64> found;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == ::getpid())
            continue;
        // The environment is a NUL-separated list, and comparing whole entries keeps a home whose
        // path merely begins with this one from matching.
        if (!readProc(pid, "environ").split('\0').contains(home))
            continue;
        // Arguments are NUL-separated too; with spaces instead, `text` can span several of them,
        // such as "gateway run". An empty `text` matches every process of this home.
        QByteArray commandLine = readProc(pid, "cmdline");
        commandLine.replace('\0', ' ');
        if (QString::fromUtf8(commandLine).contains(text))
            found.append(pid);
    }
    return found;
}

bool OpenClawStandIn::isRunning(qint64 pid) {
    const QByteArray status = readProc(pid, "status");
    const qsizetype at = status.indexOf("\nState:");
    // "\nState:" is 7 characters long, so for "\nState:\tZ (zombie)" the next four are "\tZ (",
    // which trims to "Z (" and counts as ended. Without a status file `at` is -1 and the process
    // is gone.
    return at >= 0 && !status.mid(at + 7, 4).trimmed().startsWith('Z');
}

// The count is the number of processes found before the kill, not of those that ended in time.
int OpenClawStandIn::stopProcesses() const {
    const auto pids = processesWith(QString());
    for (const qint64 pid : pids)
        if (pid > 1)
            ::kill(pid_t(pid), SIGKILL);
    // Ended, so the port and the state they held are free for what the test does next. No
    // event loop here: this also runs in destructors, while flows of the test may still wait.
    QDeadlineTimer deadline(std::chrono::seconds(3));
    // SIGKILL takes effect asynchronously, so this polls every 10 ms, for at most 3 s, until each
    // pid is gone or a zombie.
    while (std::any_of(pids.begin(), pids.end(), isRunning) && !deadline.hasExpired())
        QThread::msleep(10);
    return int(pids.size());
}

} // namespace kavoro::test
