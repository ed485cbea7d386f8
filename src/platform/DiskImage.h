#pragma once

#include <QString>

#include <memory>

namespace kavoro {

// Attaches an update package as a read-only tree of files at a mount point. Calls block and
// are made from the installation's worker thread.
class DiskImage {
public:
    virtual ~DiskImage() = default;

    // The mount point of the attached image. Fails with a DiskImageError when the
    // package is not a usable image, or with a DescribedError when the tool cannot start.
    virtual QString attach(const QString& imagePath) = 0;
    // Detaches normally; fails with a DescribedError only when the tool cannot start.
    virtual void detach(const QString& mountPoint) = 0;
    // Detaches after a failure; never fails.
    virtual void forceDetach(const QString& mountPoint) noexcept = 0;
    // True when the mount point is this process's own private copy of the image's files, so
    // an entry may be moved out of it instead of copied.
    virtual bool isPrivateCopy() const { return false; }

    // The implementation of this platform: hdiutil on macOS, a zip archive elsewhere.
    static std::shared_ptr<DiskImage> platformDefault();
};

} // namespace kavoro
