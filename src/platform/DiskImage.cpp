/*
 * Picks the implementation at compile time and gives each caller a new object of its own.
 */
#include "platform/DiskImage.h"

#include "platform/HdiutilDiskImage.h"
#include "platform/ZipDiskImage.h"

namespace kavoro {

std::shared_ptr<DiskImage> DiskImage::platformDefault() {
#ifdef Q_OS_MACOS
    return std::make_shared<HdiutilDiskImage>();
#else
    return std::make_shared<ZipDiskImage>();
#endif
}

} // namespace kavoro
