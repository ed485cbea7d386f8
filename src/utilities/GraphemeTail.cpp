#include "utilities/GraphemeTail.h"

#include <QTextBoundaryFinder>

namespace kavoro {

namespace {

bool isRegionalIndicatorAt(QStringView text, qsizetype end) {
    // A regional indicator is a surrogate pair: U+1F1E6..U+1F1FF.
    if (end < 2 || !text[end - 1].isLowSurrogate() || !text[end - 2].isHighSurrogate())
        return false;
    const char32_t cp = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

// Code units of left context handed to the boundary finder beyond the window, so the
// boundaries inside the window are those of the whole text.
constexpr qsizetype contextMargin = 64;

} // namespace

GraphemeTail::Cut GraphemeTail::lastCharacters(QStringView text, qsizetype count) {
    const qsizetype n = text.size();
    if (count <= 0)
        return {n, n == 0};
    // Most characters are one or two code units; the window grows when that is not enough.
    qsizetype window = count * 2 + 8;
    for (;;) {
        const qsizetype from = qMax<qsizetype>(0, n - window);
        qsizetype context = qMax<qsizetype>(0, from - contextMargin);
        // Pairs of flags are counted from the start of their run: take the whole run.
        while (context > 0 && isRegionalIndicatorAt(text, context))
            context -= 2;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + context, n - context);
        finder.toEnd();
        qsizetype found = 0;
        qsizetype position = n - context;
        while (found < count) {
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous < 0)
                break;
            position = previous;
            ++found;
            if (context + position < from && context > 0)
                break;
        }
        const qsizetype absolute = context + position;
        if (context == 0 && (found < count || absolute == 0))
            return {absolute, found < count || absolute == 0};
        if (found == count && (absolute >= from || context == 0))
            return {absolute, false};
        if (from == 0 && context == 0)
            return {absolute, false};
        window *= 2;
    }
}

QStringView GraphemeTail::tail(QStringView text, qsizetype count) {
    return text.mid(lastCharacters(text, count).start);
}

qsizetype GraphemeTail::count(QStringView text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype result = 0;
    while (finder.toNextBoundary() > 0)
        ++result;
    return result;
}

} // namespace kavoro
