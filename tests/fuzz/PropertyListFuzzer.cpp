// Property lists: Info.plist and the disk-image tool's replies, and the mount point read
// from such a reply.
#include "FuzzSupport.h"

#include "platform/HdiutilDiskImage.h"
#include "platform/PropertyList.h"

#include <exception>

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const auto value = PropertyList::parse(input);
    try {
        const QString mountPoint = HdiutilDiskImage::mountPointFromReply(input);
        (void)mountPoint;
        fuzz::require(value.has_value(), "a mount point comes from a property list");
    } catch (const std::exception&) {
    }
    return 0;
}
