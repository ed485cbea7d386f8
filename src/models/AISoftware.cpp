/*
 * Holds the state of one program and tells observers when it changes. Each setter here drops a
 * write of an equal value, stores a new one before emitting, then sends the specific signal
 * followed by changed(), so slots already read the new value.
 */
#include "models/AISoftware.h"

namespace kavoro {

AISoftware::AISoftware(SoftwareCatalogEntry entry, SoftwareStatusRecord record, QObject* parent)
    : QObject(parent), m_entry(std::move(entry)), m_record(std::move(record)) {}

void AISoftware::setVersion(const QString& version) {
    if (m_record.version == version)
        return;
    m_record.version = version;
    emit versionChanged();
    emit changed();
}

void AISoftware::setStatus(SoftwareStatus status) {
    if (m_record.status == status)
        return;
    m_record.status = status;
    emit statusChanged();
    emit changed();
}

void AISoftware::setInstalledAt(const std::optional<QDateTime>& installedAt) {
    if (m_record.installedAt == installedAt)
        return;
    m_record.installedAt = installedAt;
    emit installedAtChanged();
    emit changed();
}

bool AISoftware::hasUpgrade() const {
    // An unknown installed version, an unknown latest one or a missing command each means no
    // upgrade is offered.
    if (latestVersion().isEmpty() || m_entry.upgradeCommand.isEmpty() || version().isEmpty())
        return false;
    // A substring test, because the installed text may carry more than the number: "v1.4.0"
    // contains "1.4.0", so nothing is offered.
    return !version().contains(latestVersion());
}

} // namespace kavoro
