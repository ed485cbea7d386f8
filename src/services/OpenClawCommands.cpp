#include "services/OpenClawCommands.h"

#include "utilities/ShellQuoting.h"

#include <QStringList>

namespace kavoro {

namespace {

// Functions, not constants: commands are also built while other files' statics are made.
QString runningGateway() {
    return QStringLiteral("'[o]penclaw-gateway|[o]penclaw gateway'");
}

// The listener PIDs on the gateway port, one word each; never 0 or 1.
QString listenerPids() {
    return QStringLiteral("$(lsof -nP -t -iTCP:") + OpenClawCommands::port() +
           QStringLiteral(" -sTCP:LISTEN 2>/dev/null | awk '$1 > 1')");
}

} // namespace

QString OpenClawCommands::port() {
    return QStringLiteral("${OPENCLAW_GATEWAY_PORT:-18789}");
}

QString OpenClawCommands::resolveProgram() {
    return QStringLiteral(
        "export PATH=\"$HOME/.openclaw/node/bin:$PATH\"; oc=\"$HOME/.openclaw/bin/openclaw\"; "
        "[ -x \"$oc\" ] || oc=openclaw");
}

QString OpenClawCommands::program(const QString& arguments) {
    return resolveProgram() + QStringLiteral("; \"$oc\" ") + arguments;
}

QString OpenClawCommands::gateway() {
    return program(QStringLiteral("gateway"));
}

QString OpenClawCommands::detect() {
    return resolveProgram() + QStringLiteral("; command -v \"$oc\"");
}

QString OpenClawCommands::version() {
    return program(QStringLiteral("--version"));
}

QString OpenClawCommands::stopGateways() {
    return QStringLiteral(
        "pkill -f '[o]penclaw-gateway' 2>/dev/null; pkill -f '[o]penclaw gateway' 2>/dev/null; "
        "pkill -x openclaw 2>/dev/null; sleep 1");
}

QString OpenClawCommands::stopGatewaysAndWait() {
    return QStringLiteral(
               "pkill -f '[o]penclaw gateway' 2>/dev/null; pkill -f '[o]penclaw-gateway' 2>/dev/null; "
               "sleep 1; for i in $(seq 18); do pgrep -f ") +
           runningGateway() + QStringLiteral(" >/dev/null || break; sleep 0.5; done");
}

QString OpenClawCommands::stopGatewaysAndConfirm() {
    return stopGatewaysAndWait() + QStringLiteral("; if pgrep -f ") + runningGateway() +
           QStringLiteral(" >/dev/null; then echo '旧网关仍在运行' >&2; exit 1; fi; echo '旧网关已停止'");
}

QString OpenClawCommands::startGatewayAndConfirm(const QString& log) {
    // The new gateway writes to a file of its own until it is known to run: one refused
    // because another still runs must not empty the log that the running one writes. A
    // listener counts when it is the launcher or one of its descendants (the launcher may
    // re-execute the program as its child).
    return QStringLiteral("mkdir -p ~/.openclaw && { kavoro_log=") + log +
           QStringLiteral(
               "; kavoro_new=$(mktemp \"$kavoro_log.XXXXXX\") || exit 1; "
               "nohup \"$oc\" gateway > \"$kavoro_new\" 2>&1 & gw=$!; "
               "kavoro_ours() { local p=$1; while [ \"${p:-0}\" -gt 1 ]; do "
               "[ \"$p\" = \"$gw\" ] && return 0; p=$(ps -o ppid= -p \"$p\" 2>/dev/null | tr -d ' '); "
               "done; return 1; }; "
               "echo \"等待网关监听端口 ") +
           port() +
           QStringLiteral(
               "…\"; kavoro_up=; for i in $(seq 180); do sleep 0.5; kill -0 $gw 2>/dev/null || break; "
               "for l in ") +
           listenerPids() +
           QStringLiteral(
               "; do kavoro_ours \"$l\" && kavoro_up=1; done; [ -n \"$kavoro_up\" ] && break; done; "
               "if [ -n \"$kavoro_up\" ]; then mv -f \"$kavoro_new\" \"$kavoro_log\"; "
               "echo '网关已在后台启动'; "
               "elif kill -0 $gw 2>/dev/null; then mv -f \"$kavoro_new\" \"$kavoro_log\"; "
               "echo \"网关仍在运行，但 90 秒内没有监听端口 ") +
           port() +
           QStringLiteral(
               "：\"; tail -5 \"$kavoro_log\"; exit 1; "
               "else echo '网关启动失败：'; tail -5 \"$kavoro_new\"; rm -f \"$kavoro_new\"; exit 1; fi; }");
}

QString OpenClawCommands::restartGatewayInBackground() {
    // The listeners go into an array: zsh does not split an unquoted variable into words. One
    // that has ended but is not yet reaped counts as gone.
    return resolveProgram() + QStringLiteral("; old=(") + listenerPids() +
           QStringLiteral("); [ ${#old[@]} -gt 0 ] && kill \"${old[@]}\" 2>/dev/null; sleep 1; "
                          "for i in $(seq 20); do kavoro_alive=; for p in \"${old[@]}\"; do "
                          "ps -o stat= -p \"$p\" 2>/dev/null | grep -q '^[^Z]' && kavoro_alive=1; done; "
                          "[ -n \"$kavoro_alive\" ] || break; "
                          "sleep 0.5; done; mkdir -p ~/.openclaw/logs && "
                          "nohup \"$oc\" gateway >> ~/.openclaw/logs/gateway.log 2>&1 &");
}

QString OpenClawCommands::approvalsHelp() {
    return program(QStringLiteral("approvals --help >/dev/null 2>&1"));
}

QString OpenClawCommands::approvalsGet() {
    return program(QStringLiteral("approvals get --json"));
}

QString OpenClawCommands::approvalsSet(const QByteArray& json) {
    return resolveProgram() + QStringLiteral("; printf '%s' ") +
           singleQuotedShellWord(QString::fromUtf8(json)) +
           QStringLiteral(" | \"$oc\" approvals set --stdin");
}

QString OpenClawCommands::failureLine(const QString& error, const QString& output) {
    for (const QString& text : {error, output}) {
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("openclaw: Retrying with")))
                lines.append(trimmed);
        }
        if (lines.isEmpty())
            continue;
        const QLatin1String reason("Reason: ");
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(reason);
            if (at >= 0)
                return line.mid(at + reason.size());
        }
        for (const QString& line : lines)
            if (line.contains(QLatin1String("error"), Qt::CaseInsensitive) ||
                line.contains(QLatin1String("failed"), Qt::CaseInsensitive))
                return line;
        return lines.first();
    }
    return {};
}

} // namespace kavoro
