// The terminal-text filter on 1, 2 and 4 MB streamed in 4 KiB chunks, against the same chunks
// appended without the filter (the floor), interleaved in one run. Two streams: output that
// opens an operating-system command (ESC ]) and never ends it, and output with a colour code
// on every line. Judged by: each filtered run at most 10x its floor, the cost per megabyte at
// 4 MB at most twice that at 1 MB (linear), and the output after the unfinished command shown.
#include "utilities/TerminalText.h"

#include "BenchMeasures.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kavoro;

namespace {

constexpr qsizetype chunkSize = 4096;
constexpr int repetitions = 7;

// CPU time of this thread, so other load on the machine does not count.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QString stream(qsizetype megabytes, bool unfinishedCommand) {
    const QString line =
        unfinishedCommand ? QStringLiteral("gateway: listening on 127.0.0.1:18789, waiting for the channel\n")
                          : QStringLiteral("\x1B[90mgateway:\x1B[0m listening on 127.0.0.1:18789, waiting\n");
    QString text = unfinishedCommand ? QStringLiteral("\x1B]0;openclaw gateway") : QString();
    const qsizetype size = megabytes * 1024 * 1024;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.truncate(size);
    return text;
}

std::vector<QString> chunks(const QString& text) {
    std::vector<QString> result;
    for (qsizetype i = 0; i < text.size(); i += chunkSize)
        result.push_back(text.mid(i, chunkSize));
    return result;
}

double floorMs(const std::vector<QString>& parts) {
    const double start = threadMs();
    QString shown;
    for (const QString& part : parts)
        shown += part;
    const double ms = threadMs() - start;
    if (shown.isEmpty())
        std::printf("nothing appended\n");
    return ms;
}

double filteredMs(const std::vector<QString>& parts, qsizetype* shownSize) {
    const double start = threadMs();
    TerminalText filter;
    QString shown;
    for (const QString& part : parts)
        shown += filter.feed(part);
    const double ms = threadMs() - start;
    *shownSize = shown.size();
    return ms;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    bool holds = true;
    for (const bool unfinished : {true, false}) {
        std::printf("%s\n", unfinished ? "unfinished ESC ] at the start" : "a colour code on every line");
        double perMbAt1 = 0;
        for (const qsizetype mb : {1, 2, 4}) {
            const QString text = stream(mb, unfinished);
            const std::vector<QString> parts = chunks(text);
            std::vector<double> floors, filtered, ratios;
            qsizetype shown = 0;
            for (int i = 0; i < repetitions; ++i) {
                floors.push_back(floorMs(parts));
                filtered.push_back(filteredMs(parts, &shown));
                ratios.push_back(filtered.back() / floors.back());
            }
            const double perMb = bench::median(filtered) / double(mb);
            if (mb == 1)
                perMbAt1 = perMb;
            const bool linear = perMb <= 2.0 * perMbAt1;
            const bool visible = !unfinished || shown >= text.size() - 2 * TerminalText::heldBackLimit;
            std::printf("  %lld MB: filter %.1f ms (median, CPU), floor %.1f ms; ratio min %.2f, median %.2f "
                        "(limit 10); per MB %.2f ms (limit %.2f); shown %lld of %lld code units\n",
                        (long long)mb, bench::median(filtered), bench::median(floors),
                        *std::min_element(ratios.begin(), ratios.end()), bench::median(ratios), perMb,
                        2.0 * perMbAt1, (long long)shown, (long long)text.size());
            holds = holds && bench::median(ratios) <= 10.0 && linear && visible;
        }
    }
    std::printf("%s\n", holds ? "limits hold" : "LIMIT EXCEEDED");
    return holds ? 0 : 1;
}
