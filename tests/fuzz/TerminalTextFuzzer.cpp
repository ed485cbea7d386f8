// The terminal-text filter as a stream. The first byte picks the chunk size. Whatever the cuts,
// the result is that of the whole text at once; nothing held back exceeds the bound; no escape
// or other control character but tab and line breaks comes through. Below the bound the
// result is that of a reference built from one regular expression.
#include "FuzzSupport.h"

#include "utilities/TerminalText.h"

#include <QRegularExpression>

using namespace kavoro;

namespace {

QString reference(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("(\x1B\\[1?G|\x1B\\[2K)"
                       "|\x1B\\[[0-?]*[ -/]*[@-~]"
                       "|\x1B\\][^\x07\x1B]*(?:\x07|\x1B\\\\)"
                       "|\x1B[PX^_][^\x1B]*\x1B\\\\"
                       "|\x1B[ -/]*[0-~]"
                       "|\\[[0-9;]*m"
                       "|[\\x{0}-\\x{8}\\x{B}\\x{C}\\x{E}-\\x{1F}\\x{7F}]"));
    QString result;
    qsizetype from = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        if (match.capturedLength(1) > 0)
            result += QLatin1Char('\r');
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 64;
    const QString text = fuzz::text(data + 1, size - 1);
    const QString whole = TerminalText::clean(text);

    TerminalText filter;
    QString streamed;
    for (qsizetype i = 0; i < text.size(); i += chunk) {
        streamed += filter.feed(text.mid(i, chunk));
        fuzz::require(filter.heldBack() <= TerminalText::heldBackLimit, "what is held back is bounded");
    }
    streamed += filter.finish();
    fuzz::require(filter.heldBack() == 0, "the end gives up what was held back");
    fuzz::require(streamed == whole, "the cuts between chunks do not change the result");
    fuzz::require(whole.size() <= text.size(), "filtering never adds text");
    for (const QChar c : whole) {
        const char16_t u = c.unicode();
        fuzz::require(!((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F),
                      "no control character comes through");
    }
    if (text.size() <= TerminalText::heldBackLimit)
        fuzz::require(whole == reference(text), "the same result as the reference");
    return 0;
}
