#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kavoro {

// A failure of a software operation; what the user sees is displayText().
class InstallError : public std::exception {
public:
    enum class Kind {
        missingDependency,
        installFailed,
        uninstallFailed,
        upgradeFailed,
        noInstallCommand,
        noUninstallCommand,
        noUpgradeCommand,
        noStartCommand,
        noStopCommand,
        stopFailed,
        stillRunning,
    };

    static InstallError missingDependency(const QString& name);
    static InstallError installFailed(qint32 exitCode);
    static InstallError uninstallFailed(qint32 exitCode);
    static InstallError upgradeFailed(qint32 exitCode);
    static InstallError noInstallCommand();
    static InstallError noUninstallCommand();
    static InstallError noUpgradeCommand();
    static InstallError noStartCommand();
    static InstallError noStopCommand();
    // A stop whose command failed where no process check can tell whether the program ended.
    static InstallError stopFailed(qint32 exitCode);
    // A stop after which the program's process check still finds it.
    static InstallError stillRunning(const QString& name);

    Kind kind() const { return m_kind; }
    // missingDependency: the dependency's catalog name; stillRunning: the program's name.
    QString dependencyName() const { return m_name; }
    // installFailed, uninstallFailed, upgradeFailed, stopFailed: the command's exit status.
    qint32 exitCode() const { return m_exitCode; }

    QString displayText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const InstallError& other) const {
        return m_kind == other.m_kind && m_name == other.m_name && m_exitCode == other.m_exitCode;
    }

private:
    InstallError(Kind kind, QString name, qint32 exitCode);

    Kind m_kind;
    QString m_name;
    qint32 m_exitCode = 0;
    std::string m_what;
};

} // namespace kavoro
