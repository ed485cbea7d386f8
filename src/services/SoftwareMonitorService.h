#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavoro {

class ShellService;

// Whether the known programs are running: a process check by name, and for the local model
// server a request to its version endpoint. Nothing here fails.
class SoftwareMonitorService {
public:
    static const QString ollamaProbeCommand;

    explicit SoftwareMonitorService(ShellService& shell);

    static SoftwareMonitorService& shared();

    QCoro::Task<bool> isOllamaRunning();
    // "ollama" is probed first (only when listed), then each other id in order; an id without
    // a process name is not running and runs nothing.
    QCoro::Task<QMap<QString, bool>> checkAllStatus(QStringList softwareIds);
    // One id's check; nothing when the id has none (no process name, not the model server).
    QCoro::Task<std::optional<bool>> isRunning(QString softwareId);

    // The process name checked for an id, if it has one.
    static std::optional<QString> processName(const QString& softwareId);
    // Whether the id has a check at all (a process name, or the model server's request).
    static bool hasCheck(const QString& softwareId);

private:
    ShellService& m_shell;
};

} // namespace kavoro
