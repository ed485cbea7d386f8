// Strict UTF-8 decoding of command output and keychain items: a text is given only for valid
// UTF-8, and it encodes back to the very bytes.
#include "FuzzSupport.h"

#include "utilities/TextCoding.h"

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    if (const auto text = decodeUtf8Strict(input))
        fuzz::require(text->toUtf8() == input, "decoded text encodes back to its bytes");
    return 0;
}
