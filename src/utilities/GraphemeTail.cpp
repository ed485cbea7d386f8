#include "utilities/GraphemeTail.h"

#include <QTextBoundaryFinder>

#include <optional>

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

char32_t codePointBefore(QStringView text, qsizetype end, qsizetype* length) {
    if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
    }
    *length = 1;
    return text[end - 1].unicode();
}

char32_t codePointAt(QStringView text, qsizetype position) {
    if (position + 1 < text.size() && text[position].isHighSurrogate() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[position], text[position + 1]);
    return text[position].unicode();
}

// Marks, joiners, emoji modifiers and tags: what continues the character before it.
bool continuesCharacter(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return cp == 0x200C || cp == 0x200D || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
               (cp >= 0xE0020 && cp <= 0xE007F);
    }
}

// A start for the boundary finder at or before `position` from which it sees the boundaries
// after `position` as in the whole text: never inside a surrogate pair, and never inside a run
// of marks and joiners, whose emoji before it (joined emoji: pictograph, marks, joiner,
// pictograph) decides whether the next pictograph is a character of its own.
qsizetype finderStart(QStringView text, qsizetype position) {
    if (position <= 0)
        return 0;
    if (position < text.size() && text[position].isLowSurrogate() && text[position - 1].isHighSurrogate())
        --position;
    if (position >= text.size() || !continuesCharacter(codePointAt(text, position)))
        return position;
    qsizetype length = 0;
    while (position > 0 && continuesCharacter(codePointBefore(text, position, &length)))
        position -= length;
    if (position > 0) {
        codePointBefore(text, position, &length);
        position -= length; // the character the run belongs to
    }
    return position;
}

} // namespace

namespace {

// Below U+0300 there are no marks, joiners, surrogates or other characters that join with a
// neighbour: every code unit is a character of its own, except that CR LF is one. Counted
// from the end of such text without a boundary finder; nothing when a code unit above comes
// first, so the finder decides.
std::optional<GraphemeTail::Cut> plainTail(QStringView text, qsizetype count) {
    const char16_t* data = text.utf16();
    qsizetype i = text.size();
    qsizetype found = 0;
    while (i > 0 && found < count) {
        if (data[i - 1] >= 0x300)
            return std::nullopt;
        i -= data[i - 1] == u'\n' && i >= 2 && data[i - 2] == u'\r' ? 2 : 1;
        ++found;
    }
    if (i == 0)
        return GraphemeTail::Cut{0, true};
    // A prepended mark before the cut would join the first character kept.
    if (data[i - 1] >= 0x300)
        return std::nullopt;
    return GraphemeTail::Cut{i, false};
}

} // namespace

GraphemeTail::Cut GraphemeTail::lastCharacters(QStringView text, qsizetype count) {
    const qsizetype n = text.size();
    if (count <= 0)
        return {n, n == 0};
    if (const std::optional<Cut> plain = plainTail(text, count))
        return *plain;
    // Most characters are one or two code units; the window grows when that is not enough.
    qsizetype window = count * 2 + 8;
    for (;;) {
        const qsizetype from = qMax<qsizetype>(0, n - window);
        qsizetype context = finderStart(text, qMax<qsizetype>(0, from - contextMargin));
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
            if (splitsSurrogatePair(text, context + previous))
                continue;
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
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        if (!splitsSurrogatePair(text, p))
            ++result;
    return result;
}

} // namespace kavoro
