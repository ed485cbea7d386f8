#include "services/OpenClawCommands.h"

#include "utilities/ShellQuoting.h"

namespace kavoro {

namespace {

const QString runningGateway = QStringLiteral("'[o]penclaw-gateway|[o]penclaw gateway'");

} // namespace

QString OpenClawCommands::resolveProgram() {
    return QStringLiteral("oc=\"$HOME/.openclaw/bin/openclaw\"; [ -x \"$oc\" ] || oc=openclaw");
}

QString OpenClawCommands::gateway() {
    return resolveProgram() + QStringLiteral("; \"$oc\" gateway");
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
           runningGateway + QStringLiteral(" >/dev/null || break; sleep 0.5; done");
}

QString OpenClawCommands::stopGatewaysAndConfirm() {
    return stopGatewaysAndWait() + QStringLiteral("; if pgrep -f ") + runningGateway +
           QStringLiteral(" >/dev/null; then echo '旧网关仍在运行' >&2; exit 1; fi; echo '旧网关已停止'");
}

QString OpenClawCommands::startGatewayAndConfirm(const QString& log) {
    return QStringLiteral("mkdir -p ~/.openclaw && { nohup \"$oc\" gateway > ") + log +
           QStringLiteral(
               " 2>&1 & gw=$!; for i in $(seq 16); do sleep 0.5; kill -0 $gw 2>/dev/null || break; "
               "lsof -nP -t -iTCP:18789 -sTCP:LISTEN 2>/dev/null | grep -qx \"$gw\" && break; done; "
               "if kill -0 $gw 2>/dev/null; then echo '网关已在后台启动'; "
               "else echo '网关启动失败：'; tail -5 ") +
           log + QStringLiteral("; exit 1; fi; }");
}

QString OpenClawCommands::restartGatewayInBackground() {
    return resolveProgram() +
           QStringLiteral(
               "; old=$(lsof -nP -t -iTCP:18789 -sTCP:LISTEN 2>/dev/null | awk '$1 > 1'); "
               "[ -n \"$old\" ] && kill $old 2>/dev/null; sleep 1; "
               "for i in $(seq 20); do [ -n \"$old\" ] && kill -0 $old 2>/dev/null || break; sleep 0.5; "
               "done; mkdir -p ~/.openclaw/logs && "
               "nohup \"$oc\" gateway >> ~/.openclaw/logs/gateway.log 2>&1 &");
}

QString OpenClawCommands::approvalsHelp() {
    return resolveProgram() + QStringLiteral("; \"$oc\" approvals --help >/dev/null 2>&1");
}

QString OpenClawCommands::approvalsGet() {
    return resolveProgram() + QStringLiteral("; \"$oc\" approvals get --json");
}

QString OpenClawCommands::approvalsSet(const QByteArray& json) {
    return resolveProgram() + QStringLiteral("; printf '%s' ") +
           singleQuotedShellWord(QString::fromUtf8(json)) +
           QStringLiteral(" | \"$oc\" approvals set --stdin");
}

} // namespace kavoro
