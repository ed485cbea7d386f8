#pragma once

#include "models/SoftwareCatalogEntry.h"
#include "services/ShellResult.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kavoro {

class ShellService;

// Whether catalog programs are installed, and which version the known ones have. Every probe
// is one collected shell run; nothing here fails.
class SoftwareDetectionService {
public:
    explicit SoftwareDetectionService(ShellService& shell);

    static SoftwareDetectionService& shared();

    // Installed exactly when the command exits 0 with non-empty (trimmed) output. An empty
    // command runs nothing and answers no.
    QCoro::Task<bool> isInstalled(QString detectCommand);
    // The trimmed output of the id's version command when it exits 0; ids without one run
    // nothing and give no version.
    QCoro::Task<std::optional<QString>> getVersion(QString softwareId);
    // Entry after entry, in catalog order, all in one shell; a later entry with the same id
    // wins.
    QCoro::Task<QHash<QString, bool>> detectAll(QList<SoftwareCatalogEntry> catalog);

    // The version command of an id, if it has one.
    static std::optional<QString> versionCommand(const QString& softwareId);

private:
    // The detection rule on a finished (or never finished) probe.
    static bool judge(const std::optional<ShellResult>& result);

    ShellService& m_shell;
};

} // namespace kavoro
