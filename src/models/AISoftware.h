#pragma once

#include "models/SoftwareCatalogEntry.h"
#include "models/SoftwareCategory.h"
#include "models/SoftwareStatus.h"
#include "models/SoftwareStatusRecord.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kavoro {

// One managed AI program, shared by reference between the library, the software page and the
// dashboard: its catalog entry, replaced whole by a catalog merge, and its status record. Only
// the status, the version and the install date notify. Lives on the main thread.
class AISoftware : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(kavoro::SoftwareStatus status READ status WRITE setStatus NOTIFY statusChanged)
public:
    explicit AISoftware(SoftwareCatalogEntry entry, SoftwareStatusRecord record = {},
                        QObject* parent = nullptr);

    const SoftwareCatalogEntry& entry() const { return m_entry; }
    // Never notifies: the list that holds the item announces a merge as a whole.
    void setEntry(SoftwareCatalogEntry entry) { m_entry = std::move(entry); }
    const SoftwareStatusRecord& record() const { return m_record; }

    // The catalog's texts the pages show.
    const QString& id() const { return m_entry.id; }
    const QString& name() const { return m_entry.name; }
    const QString& softwareDescription() const { return m_entry.description; }
    SoftwareCategory category() const { return m_entry.category; }
    const QString& iconName() const { return m_entry.iconName; }
    const QString& iconURL() const { return m_entry.iconURL; }
    const QString& homepageURL() const { return m_entry.homepageURL; }
    // The catalog's version: the newest one there is.
    const QString& latestVersion() const { return m_entry.version; }

    // Observable fields: the change signal follows every write that changes the value, and
    // `changed()` follows each of them.
    const QString& version() const { return m_record.version; }
    void setVersion(const QString& version);
    SoftwareStatus status() const { return m_record.status; }
    void setStatus(SoftwareStatus status);
    const std::optional<QDateTime>& installedAt() const { return m_record.installedAt; }
    void setInstalledAt(const std::optional<QDateTime>& installedAt);

    // Carried values: writes never notify.
    const std::optional<QDateTime>& lastUsedAt() const { return m_record.lastUsedAt; }
    void setLastUsedAt(const std::optional<QDateTime>& v) { m_record.lastUsedAt = v; }
    qint64 tokenConsumedToday() const { return m_record.tokenConsumedToday; }
    void setTokenConsumedToday(qint64 v) { m_record.tokenConsumedToday = v; }

    // A newer catalog version with an upgrade command: the installed version is known and
    // does not contain the latest one.
    bool hasUpgrade() const;

signals:
    void versionChanged();
    void statusChanged();
    void installedAtChanged();
    void changed();

private:
    SoftwareCatalogEntry m_entry;
    SoftwareStatusRecord m_record;
};

using AISoftwarePtr = std::shared_ptr<AISoftware>;

} // namespace kavoro
