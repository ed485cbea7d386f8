// The WeChat login's output filter, one chunk at a time.
#include "FuzzSupport.h"

#include "utilities/WeChatOutputFilter.h"

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString chunk = fuzz::text(data, size);
    const QString plain = WeChatOutputFilter::removeColourCodes(chunk);
    fuzz::require(plain.size() <= chunk.size(), "removing codes never adds text");
    const auto login = WeChatOutputFilter::loginChunk(chunk);
    fuzz::require(login.kept || !login.successful, "only a kept chunk can be a success");
    if (login.kept)
        fuzz::require(login.text == plain, "a kept chunk is the chunk without its codes");
    return 0;
}
