#include "platform/ZipDiskImage.h"

#include "services/UpdateError.h"

#include <QDir>

namespace kavoro {

ZipDiskImage::ZipDiskImage(QString mountBase) : m_mountBase(std::move(mountBase)) {
    if (m_mountBase.isEmpty())
        m_mountBase = QDir::tempPath();
}

QString ZipDiskImage::attach(const QString& imagePath) {
    // Extraction follows in the next change.
    throw UpdateError::extractFailed();
}

void ZipDiskImage::detach(const QString& mountPoint) {
    QDir(mountPoint).removeRecursively();
}

void ZipDiskImage::forceDetach(const QString& mountPoint) noexcept {
    QDir(mountPoint).removeRecursively();
}

} // namespace kavoro
