/*
 * Builds the errors of install, uninstall, upgrade, start and stop operations and words them for
 * the user. Each named factory passes the constructor a kind with the detail its text needs, a
 * name or an exit code, and leaves the rest empty or zero. displayText() chooses the sentence by
 * kind, and the constructor stores a copy of that sentence as a standard string.
 */
#include "services/InstallError.h"

namespace kavoro {

// displayText() runs here while the object is still being built and reads the kind, name and exit
// code. Members are initialised in the order the class declares them, not the order of this list,
// so m_what must be declared after those three.
InstallError::InstallError(Kind kind, QString name, qint32 exitCode)
    : m_kind(kind), m_name(std::move(name)), m_exitCode(exitCode), m_what(displayText().toStdString()) {}

InstallError InstallError::missingDependency(const QString& name) {
    // Returning a braced list calls the constructor implicitly, so that constructor cannot be made
    // explicit without changing the factories.
    return {Kind::missingDependency, name, 0};
}
InstallError InstallError::installFailed(qint32 exitCode) {
    return {Kind::installFailed, {}, exitCode};
}
InstallError InstallError::uninstallFailed(qint32 exitCode) {
    return {Kind::uninstallFailed, {}, exitCode};
}
InstallError InstallError::upgradeFailed(qint32 exitCode) {
    return {Kind::upgradeFailed, {}, exitCode};
}
InstallError InstallError::noInstallCommand() {
    return {Kind::noInstallCommand, {}, 0};
}
InstallError InstallError::noUninstallCommand() {
    return {Kind::noUninstallCommand, {}, 0};
}
InstallError InstallError::noUpgradeCommand() {
    return {Kind::noUpgradeCommand, {}, 0};
}
InstallError InstallError::noStartCommand() {
    return {Kind::noStartCommand, {}, 0};
}
InstallError InstallError::noStopCommand() {
    return {Kind::noStopCommand, {}, 0};
}
InstallError InstallError::stopFailed(qint32 exitCode) {
    return {Kind::stopFailed, {}, exitCode};
}
InstallError InstallError::stillRunning(const QString& name) {
    return {Kind::stillRunning, name, 0};
}

QString InstallError::displayText() const {
    switch (m_kind) {
    case Kind::missingDependency:
        return QStringLiteral("缺少依赖: ") + m_name + QStringLiteral("，请先安装");
    case Kind::installFailed:
        // Exit code 1 gives "安装失败，退出码: 1".
        return QStringLiteral("安装失败，退出码: %1").arg(m_exitCode);
    case Kind::uninstallFailed:
        return QStringLiteral("卸载失败，退出码: %1").arg(m_exitCode);
    case Kind::upgradeFailed:
        return QStringLiteral("升级失败，退出码: %1").arg(m_exitCode);
    case Kind::noInstallCommand:
        return QStringLiteral("未配置安装命令");
    case Kind::noUninstallCommand:
        return QStringLiteral("未配置卸载命令");
    case Kind::noUpgradeCommand:
        return QStringLiteral("未配置升级命令");
    case Kind::noStartCommand:
        return QStringLiteral("未配置启动命令");
    case Kind::noStopCommand:
        return QStringLiteral("未配置停止命令");
    case Kind::stopFailed:
        return QStringLiteral("停止失败，退出码: %1").arg(m_exitCode);
    case Kind::stillRunning:
        return m_name + QStringLiteral(" 仍在运行，未能停止");
    }
    // Reached only when the kind matches no case above. The switch has no default label, so
    // compilers can warn when a new kind lacks its text.
    return QStringLiteral("未知错误");
}

} // namespace kavoro
