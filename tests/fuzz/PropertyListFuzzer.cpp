// Property lists: Info.plist and the disk-image tool's replies.
#include "FuzzSupport.h"

#include "platform/PropertyList.h"

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = PropertyList::parse(fuzz::bytes(data, size));
    (void)value;
    return 0;
}
