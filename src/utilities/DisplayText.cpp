#include "utilities/DisplayText.h"

#include "utilities/GraphemeTail.h"

#include <QTextBoundaryFinder>

namespace kavoro {

QString DisplayText::bounded(QStringView text, qsizetype limit) {
    // Every character is at least one code unit.
    if (text.size() <= limit)
        return text.toString();
    if (limit <= 0)
        return QString();
    const qsizetype keep = limit - 1; // the ellipsis is the last character
    if (keep == 0)
        return QString(ellipsis);
    // A character is rarely more than a few code units; a text whose characters are longer
    // (a hostile run of combining marks) is cut at the last boundary of this window.
    const qsizetype window = qMin(text.size(), limit * 8 + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
    qsizetype atKeep = 0; // the boundary after `keep` characters
    qsizetype last = 0;   // the last boundary of the whole text seen in the window
    for (qsizetype characters = 1;; ++characters) {
        qsizetype next = finder.toNextBoundary();
        while (GraphemeTail::splitsSurrogatePair(text, next))
            next = finder.toNextBoundary();
        // The window's end is a boundary of the text only where the text ends.
        if (next <= 0 || (next == window && window < text.size()))
            break;
        last = next;
        if (characters == keep)
            atKeep = next;
        if (next == text.size())
            return text.toString(); // at most `limit` characters after all
        if (characters == limit)
            break; // and more follow
    }
    qsizetype cut = atKeep > 0 ? atKeep : last;
    // The first character alone is longer than the window: cut it between code points at
    // least, never inside a surrogate pair.
    if (cut == 0) {
        cut = window;
        if (text[cut - 1].isHighSurrogate())
            --cut;
    }
    return text.left(cut).toString() + ellipsis;
}

} // namespace kavoro
