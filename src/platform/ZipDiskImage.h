#pragma once

#include "platform/DiskImage.h"

#include <QString>

namespace kavoro {

// The package as a zip archive, extracted into a fresh private directory (mode 0700) that
// stands as the mount point; detaching removes that directory. Only directories and regular
// files are extracted: an absolute path, a ".." component, a link or a special file fails the
// whole attach before anything of it is used. What is extracted is bounded by a small multiple
// of the package's size and by the free space: the first entry past the bound fails the
// attach, before or while it is written.
class ZipDiskImage : public DiskImage {
public:
    explicit ZipDiskImage(QString mountBase = {}); // the temporary directory when empty

    QString attach(const QString& imagePath) override;
    void detach(const QString& mountPoint) override;
    void forceDetach(const QString& mountPoint) noexcept override;
    bool isPrivateCopy() const override { return true; }

    // Extraction writes at most this many times the package's size, and never less than
    // minimumBound (a real bundle expands about 2.5 times).
    static constexpr qint64 expansionFactor = 8;
    static constexpr qint64 minimumBound = qint64(16) << 20;
    // Free space that extraction leaves to everything else.
    static constexpr qint64 freeSpaceReserve = qint64(64) << 20;

private:
    QString m_mountBase;
};

} // namespace kavoro
