#include "models/AISoftware.h"

namespace kavoro {

AISoftware::AISoftware(Fields fields, QObject* parent) : QObject(parent), m_f(std::move(fields)) {}

void AISoftware::setVersion(const QString& version) {
    if (m_f.version == version)
        return;
    m_f.version = version;
    emit versionChanged();
    emit changed();
}

void AISoftware::setStatus(SoftwareStatus status) {
    if (m_f.status == status)
        return;
    m_f.status = status;
    emit statusChanged();
    emit changed();
}

void AISoftware::setInstalledAt(const std::optional<QDateTime>& installedAt) {
    if (m_f.installedAt == installedAt)
        return;
    m_f.installedAt = installedAt;
    emit installedAtChanged();
    emit changed();
}

} // namespace kavoro
