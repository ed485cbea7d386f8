#pragma once

#include "models/SoftwareCategory.h"
#include "models/SoftwareStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kavoro {

// One managed AI program, shared by reference between the store, the software page and the
// dashboard. Only `version`, `status` and `installedAt` notify; the catalog fields are plain
// data refreshed by the catalog merge. Lives on the main thread.
class AISoftware : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(kavoro::SoftwareStatus status READ status WRITE setStatus NOTIFY statusChanged)
public:
    // Every field of an item, in one labelled record for the initializer.
    struct Fields {
        QString id;
        QString name;
        QString softwareDescription;
        SoftwareCategory category = SoftwareCategory::tool;
        QString version;
        QString iconName;
        QString iconURL;
        SoftwareStatus status = SoftwareStatus::notInstalled;
        QString installCommand;
        QString uninstallCommand;
        QString startCommand;
        QString stopCommand;
        QString detectCommand;
        QString configCommand;
        QString latestVersion;
        QString upgradeCommand;
        QString homepageURL;
        QStringList dependencies;
        std::optional<QDateTime> installedAt;
        std::optional<QDateTime> lastUsedAt;
        qint64 tokenConsumedToday = 0;
    };

    explicit AISoftware(Fields fields, QObject* parent = nullptr);

    const QString& id() const { return m_f.id; }

    // Observable fields: the change signal follows every write that changes the value, and
    // `changed()` follows each of them.
    const QString& version() const { return m_f.version; }
    void setVersion(const QString& version);
    SoftwareStatus status() const { return m_f.status; }
    void setStatus(SoftwareStatus status);
    const std::optional<QDateTime>& installedAt() const { return m_f.installedAt; }
    void setInstalledAt(const std::optional<QDateTime>& installedAt);

    // Catalog data and carried values: writes never notify.
    const QString& name() const { return m_f.name; }
    void setName(const QString& v) { m_f.name = v; }
    const QString& softwareDescription() const { return m_f.softwareDescription; }
    void setSoftwareDescription(const QString& v) { m_f.softwareDescription = v; }
    SoftwareCategory category() const { return m_f.category; }
    void setCategory(SoftwareCategory v) { m_f.category = v; }
    const QString& iconName() const { return m_f.iconName; }
    void setIconName(const QString& v) { m_f.iconName = v; }
    const QString& iconURL() const { return m_f.iconURL; }
    void setIconURL(const QString& v) { m_f.iconURL = v; }
    const QString& installCommand() const { return m_f.installCommand; }
    void setInstallCommand(const QString& v) { m_f.installCommand = v; }
    const QString& uninstallCommand() const { return m_f.uninstallCommand; }
    void setUninstallCommand(const QString& v) { m_f.uninstallCommand = v; }
    const QString& startCommand() const { return m_f.startCommand; }
    void setStartCommand(const QString& v) { m_f.startCommand = v; }
    const QString& stopCommand() const { return m_f.stopCommand; }
    void setStopCommand(const QString& v) { m_f.stopCommand = v; }
    const QString& detectCommand() const { return m_f.detectCommand; }
    void setDetectCommand(const QString& v) { m_f.detectCommand = v; }
    const QString& configCommand() const { return m_f.configCommand; }
    void setConfigCommand(const QString& v) { m_f.configCommand = v; }
    const QString& latestVersion() const { return m_f.latestVersion; }
    void setLatestVersion(const QString& v) { m_f.latestVersion = v; }
    const QString& upgradeCommand() const { return m_f.upgradeCommand; }
    void setUpgradeCommand(const QString& v) { m_f.upgradeCommand = v; }
    const QString& homepageURL() const { return m_f.homepageURL; }
    void setHomepageURL(const QString& v) { m_f.homepageURL = v; }
    const QStringList& dependencies() const { return m_f.dependencies; }
    void setDependencies(const QStringList& v) { m_f.dependencies = v; }
    const std::optional<QDateTime>& lastUsedAt() const { return m_f.lastUsedAt; }
    void setLastUsedAt(const std::optional<QDateTime>& v) { m_f.lastUsedAt = v; }
    qint64 tokenConsumedToday() const { return m_f.tokenConsumedToday; }
    void setTokenConsumedToday(qint64 v) { m_f.tokenConsumedToday = v; }

signals:
    void versionChanged();
    void statusChanged();
    void installedAtChanged();
    void changed();

private:
    Fields m_f;
};

using AISoftwarePtr = std::shared_ptr<AISoftware>;

} // namespace kavoro
