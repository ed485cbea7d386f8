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
    if (count > 0) {
        const qsizetype kept = GraphemeTail::count(QStringView(output).mid(cut.start));
        fuzz::require(cut.whole ? kept == GraphemeTail::count(output) && cut.start == 0 : kept == count,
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
