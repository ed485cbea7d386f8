#include "support/OpenClawStandIn.h"

#include "support/HomeLimitedPkill.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <unistd.h>

namespace kavoro::test {

namespace {

const char* const program = R"sh(#!/bin/sh
dir="$HOME/.openclaw"
mkdir -p "$dir"
for a in "$@"; do printf '[%s]' "$a"; done >> "$dir/stand-in-calls"
echo >> "$dir/stand-in-calls"
legacy="$dir/exec-approvals.json"
refuse_legacy() {
  echo "Legacy exec approvals exist at $legacy. Run \`openclaw doctor --fix\` before using exec approvals." >&2
  exit 1
}
spinner() {
  printf '\033[?25l\342\224\202\n'
  for f in 1 2 3 4; do printf '\342\227\222  Preparing\033[1G\033[J'; sleep 0.05; done
  printf '\033[?25h'
}
gateway_running() {
  pid=$(cat "$dir/stand-in-gateway.pid" 2>/dev/null) || return 1
  state=$(awk '/^State:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}
case "$*" in
"channels login --channel openclaw-weixin")
  mode=$(cat "$dir/stand-in-login-mode" 2>/dev/null)
  printf '\033[36m[plugins]\033[0m openclaw-weixin: discovered non-bundled plugin\n'
  sleep 0.2
  printf 'plugins.allow is empty; loading openclaw-weixin\n'
  sleep 0.2
  printf '请使用微信扫描二维码登录:\n'
  printf '█▀▀▀▀▀█ ▄▀▄▀ █▀▀▀▀▀█\n█ ███ █ ▀█▄█ █ ███ █\n█ ▀▀▀ █ ▄▀ ▀ █ ▀▀▀ █\n▀▀▀▀▀▀▀ █▄▀▄ ▀▀▀▀▀▀▀\n'
  sleep 0.2
  printf '   \n\n'
  sleep 0.2
  case "$mode" in
  phrase-then-failure) printf 'Login Success\n'; sleep 0.2; exit 1 ;;
  exit-zero) printf '等待结束\n'; exit 0 ;;
  split) printf 'login suc'; sleep 0.3; printf 'cess\n'; sleep 0.2; exit 0 ;;
  failure) printf '二维码已过期\n'; exit 130 ;;
  pending) printf 'Waiting to be confirmed...\n'; sleep 0.2; printf 'Not '; sleep 0.3; printf 'confirmed\n'; exit 130 ;;
  wait)
    while [ ! -e "$dir/stand-in-release" ]; do sleep 0.1; done
    printf '扫码成功\n'; exit 0 ;;
  *) printf '\033[1;32mconfirmed\033[0m 登录成功\n'; sleep 0.2; exit 0 ;;
  esac ;;
"gateway stop")
  echo "This stops the operator's running gateway service. Re-run with --force if you really mean it." >&2
  exit 1 ;;
"gateway stop --force") echo "Gateway service not installed."; exit 0 ;;
"gateway")
  # One gateway owns the state at a time; the running one names its process
  # "openclaw-gateway" and takes a moment to shut down.
  if gateway_running; then
    sleep 0.3
    echo "Gateway failed to start: another OpenClaw process owns gateway-lifecycle" >&2
    exit 78
  fi
  echo "gateway listening on 18789"
  echo started >> "$dir/stand-in-gateway-starts"
  echo $$ > "$dir/stand-in-gateway.pid"
  mkdir -p "$dir/.stand-in"
  printf '#!/bin/sh\ntrap "sleep 1; exit 0" TERM\ni=0\nwhile [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n' \
    > "$dir/.stand-in/openclaw-gateway"
  chmod +x "$dir/.stand-in/openclaw-gateway"
  exec "$dir/.stand-in/openclaw-gateway" ;;
"approvals --help")
  [ -e "$dir/stand-in-no-approvals" ] && { echo "error: unknown command 'approvals'" >&2; exit 1; }
  echo "Usage: openclaw approvals [command]"; exit 0 ;;
"approvals get --json")
  [ -e "$dir/stand-in-no-approvals" ] && { echo "error: unknown command 'approvals'" >&2; exit 1; }
  [ -e "$legacy" ] && refuse_legacy
  stored=$(cat "$dir/state/approvals.json" 2>/dev/null || echo '{"version":1,"defaults":{},"agents":{}}')
  printf '{"path":"~/.openclaw/state/openclaw.sqlite#exec_approvals_config","file":%s}\n' "$stored"
  exit 0 ;;
"approvals set --stdin")
  [ -e "$dir/stand-in-no-approvals" ] && { echo "error: unknown command 'approvals'" >&2; exit 1; }
  [ -e "$legacy" ] && refuse_legacy
  { mkdir -p "$dir/state" && cat > "$dir/state/approvals.json"; } 2>/dev/null ||
    { echo "Error: cannot store exec approvals in $dir/state" >&2; exit 1; }
  echo "Writing local approvals."; exit 0 ;;
"plugins install "*)
  spinner
  if [ -e "$dir/stand-in-plugin-install-fails" ]; then printf 'Install failed: %s\n' "$3"; exit 1; fi
  echo "installed $3"; exit 0 ;;
"channels add "*)
  spinner
  # Like the real program: a plugin that cannot be installed is reported, and the exit
  # status is still 0.
  if [ -e "$dir/stand-in-plugin-install-fails" ]; then
    printf '\342\227\207  Install failed: QQ Bot\nPlugin install failed: npm view failed\n'
    exit 0
  fi
  mkdir -p "$dir/qqbot"; echo "channel qqbot added"; exit 0 ;;
*) echo "openclaw: unknown command: $*" >&2; exit 2 ;;
esac
)sh";

QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray readProc(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

OpenClawStandIn::OpenClawStandIn(const TemporaryHome& home, bool installProgram) : m_home(home) {
    if (installProgram)
        home.write(QStringLiteral(".openclaw/bin/openclaw"), program, true);
    home.write(QStringLiteral(".zprofile"),
               "export PATH=\"$HOME/.openclaw/bin:$HOME/.npm-global/bin:$PATH\"\n");
    installHomeLimitedPkill(home);
}

void OpenClawStandIn::installOnSearchPathOnly() const {
    QFile::remove(m_home.filePath(QStringLiteral(".openclaw/bin/openclaw")));
    m_home.write(QStringLiteral(".npm-global/bin/openclaw"), program, true);
}

void OpenClawStandIn::setPluginInstallFails(bool fails) const {
    const QString marker = m_home.filePath(QStringLiteral(".openclaw/stand-in-plugin-install-fails"));
    if (fails)
        m_home.write(QStringLiteral(".openclaw/stand-in-plugin-install-fails"), "");
    else
        QFile::remove(marker);
}

void OpenClawStandIn::setHasApprovalsCommand(bool has) const {
    const QString marker = m_home.filePath(QStringLiteral(".openclaw/stand-in-no-approvals"));
    if (has)
        QFile::remove(marker);
    else
        m_home.write(QStringLiteral(".openclaw/stand-in-no-approvals"), "");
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
    m_home.write(QStringLiteral(".openclaw/stand-in-login-mode"), text);
}

void OpenClawStandIn::release() const {
    m_home.write(QStringLiteral(".openclaw/stand-in-release"), "");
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

QList<qint64> OpenClawStandIn::processesWith(const QString& text) const {
    const QByteArray home = "HOME=" + m_home.path().toUtf8();
    QList<qint64> found;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == ::getpid())
            continue;
        if (!readProc(pid, "environ").split('\0').contains(home))
            continue;
        QByteArray commandLine = readProc(pid, "cmdline");
        commandLine.replace('\0', ' ');
        if (QString::fromUtf8(commandLine).contains(text))
            found.append(pid);
    }
    return found;
}

int OpenClawStandIn::stopProcesses() const {
    const auto pids = processesWith(QString());
    for (const qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
    return int(pids.size());
}

} // namespace kavoro::test
