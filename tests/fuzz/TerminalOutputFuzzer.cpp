// What the terminal pane reads from command output: the shown tail, curl's meter and the bar.
// The tail starts where the whole text has a character boundary (checked against a boundary
// finder over the whole text), never inside a surrogate pair.
#include "FuzzSupport.h"

#include "utilities/GraphemeTail.h"
#include "viewmodels/TerminalOutputContent.h"

#include <QTextBoundaryFinder>

#include <cmath>

using namespace kavoro;

namespace {

bool isBoundary(const QString& text, qsizetype position) {
    if (position == 0 || position == text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// Characters of the whole text that begin at or after `position`.
qsizetype charactersAfter(const QString& text, qsizetype position) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        if (p > position && !GraphemeTail::splitsSurrogatePair(text, p))
            ++characters;
    return characters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks how many characters to keep, so short inputs reach real cuts.
    const qsizetype count = data[0] % 64;
    const QString output = fuzz::text(data + 1, size - 1);

    const GraphemeTail::Cut cut = GraphemeTail::lastCharacters(output, count);
    fuzz::require(cut.start >= 0 && cut.start <= output.size(), "the cut lies in the text");
    fuzz::require(isBoundary(output, cut.start), "the cut is a boundary of the whole text");
    fuzz::require(!GraphemeTail::splitsSurrogatePair(output, cut.start), "no surrogate pair is cut");
    if (count > 0) {
        // Counted on the whole text: Qt's rules for some complex scripts (Myanmar) depend on
        // where the text begins, so a substring may count differently.
        const qsizetype kept = charactersAfter(output, cut.start);
        fuzz::require(cut.whole ? cut.start == 0 && kept <= count : kept == count,
                      "the tail holds the characters asked for");
    }

    const QString shown = TerminalOutputContent::displayedText(output);
    fuzz::require(!shown.isEmpty(), "the pane always shows something");
    if (const auto progress = TerminalOutputContent::curlProgress(output)) {
        fuzz::require(*progress >= 0.0 && *progress <= 1.0 && std::isfinite(*progress), "a fraction");
        const QString percent = TerminalOutputContent::percentText(*progress);
        fuzz::require(percent.endsWith(QLatin1Char('%')) && percent.size() <= 4, "0% to 100%");
    }
    (void)TerminalOutputContent::showsProgressBar(output);
    return 0;
}
