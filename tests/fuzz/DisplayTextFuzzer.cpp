// Outside text bounded for display: at most the limit in characters, a prefix of the text
// with the ellipsis when cut, never cut inside a surrogate pair.
#include "FuzzSupport.h"

#include "utilities/DisplayText.h"
#include "utilities/GraphemeTail.h"

using namespace kavoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype limit = data[0] % 40;
    const QString text = fuzz::text(data + 1, size - 1);
    const QString shown = DisplayText::bounded(text, limit);
    fuzz::require(GraphemeTail::count(shown) <= qMax<qsizetype>(limit, 0), "within the limit");
    if (shown == text)
        return 0;
    fuzz::require(limit == 0 ? shown.isEmpty() : shown.endsWith(DisplayText::ellipsis), "a cut is marked");
    const QString kept = shown.isEmpty() ? shown : shown.chopped(1);
    fuzz::require(text.startsWith(kept), "what is kept is the start of the text");
    fuzz::require(kept.isEmpty() || !kept.back().isHighSurrogate() || !text[kept.size()].isLowSurrogate(),
                  "no surrogate pair is cut");
    return 0;
}
