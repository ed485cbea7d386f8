// The WeChat login's output filter, one chunk at a time and with the chunk before it.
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
    // The same text as two chunks: the second's success test also sees the end of the first.
    const QString first = chunk.left(chunk.size() / 2);
    const QString context =
        WeChatOutputFilter::loginContext(QString(), WeChatOutputFilter::removeColourCodes(first));
    fuzz::require(context.size() <= 256, "the context stays bounded");
    const auto second = WeChatOutputFilter::loginChunk(chunk.mid(first.size()), context);
    fuzz::require(second.kept || !second.successful, "only a kept chunk can be a success");
    return 0;
}
