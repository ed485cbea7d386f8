#pragma once

#include "platform/DiskImage.h"

#include <QString>

namespace kavoro {

// The package as a zip archive, extracted into a fresh private directory (mode 0700) that
// stands as the mount point; detaching removes that directory. Only directories and regular
// files are extracted: an absolute path, a ".." component, a link or a special file fails the
// whole attach before anything of it is used.
class ZipDiskImage : public DiskImage {
public:
    explicit ZipDiskImage(QString mountBase = {}); // the temporary directory when empty

    QString attach(const QString& imagePath) override;
    void detach(const QString& mountPoint) override;
    void forceDetach(const QString& mountPoint) noexcept override;

private:
    QString m_mountBase;
};

} // namespace kavoro
