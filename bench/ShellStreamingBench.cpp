// Throughput of streamed output against reading the same command from a plain pipe, and the
// memory the runner needs for it.
#include "services/ShellService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Pushes the same 200 MB of text through a hand-made pipe and through
// ShellService::runWithStreaming, then compares the times. Both benchmarks count what arrives and
// fail on a wrong total, so a run that loses output gives no valid figure. The streaming one also
// leaves its peak memory growth and largest chunk in file-level variables, which main prints after
// the reporter's ratio. main has to set home before the benchmarks run.
extern char** environ;

namespace {

// Must equal the head -c count in the command below, or both benchmarks report a short read.
constexpr qint64 totalBytes = 200'000'000;
const char* const command =
    "yes 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ | head -c 200000000";

QTemporaryDir* home = nullptr;
// Largest rise of the process's peak within one iteration. The peak never falls, so after a rise
// from 40,000 to 43,000 an iteration that stays below 43,000 adds 0 and the 3,000 is kept.
long maxRssGrowthKb = 0;
qsizetype largestChunk = 0;

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PlainPipe(benchmark::State& state) {
    char zsh[] = "/bin/zsh", login[] = "-l", dashC[] = "-c";
    std::string text = command;
    char* argv[] = {zsh, login, dashC, text.data(), nullptr};
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0)
            state.SkipWithError("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        pid_t pid = 0;
        posix_spawn(&pid, zsh, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go before reading: while it is open, read()
        // never reports end of file and the loop hangs.
        close(fds[1]);
        qint64 received = 0;
        ssize_t n = 0;
        while ((n = read(fds[0], buffer.data(), buffer.size())) > 0)
            received += n;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (received != totalBytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * totalBytes);
}

void BM_RunWithStreaming(benchmark::State& state) {
    kavoro::ShellService shell(home->path());
    for (auto _ : state) {
        qint64 received = 0;
        const long before = maxRssKb();
        QEventLoop loop;
        bool done = false;
        [[maybe_unused]] auto task = [&]() -> QCoro::Task<void> {
            co_await shell.runWithStreaming(QString::fromLatin1(command), [&](const QString& chunk) {
                // size() counts UTF-16 units; it equals the byte count here only because the
                // command prints plain ASCII.
                received += chunk.size();
                largestChunk = std::max(largestChunk, chunk.size());
            });
            done = true;
            loop.quit();
        }();
        if (!done)
            loop.exec();
        maxRssGrowthKb = std::max(maxRssGrowthKb, maxRssKb() - before);
        if (received != totalBytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * totalBytes);
}

BENCHMARK(BM_PlainPipe)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunWithStreaming)->Unit(benchmark::kMillisecond)->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    home = &dir;
    qputenv("HOME", dir.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both move the same number of bytes, so the throughput ratio is the inverse of the time
    // ratio: 400 ms plain and 500 ms streamed give 0.8. The name suffix follows Iterations(5).
    const double plain = reporter.times["BM_PlainPipe/iterations:5"];
    const double streamed = reporter.times["BM_RunWithStreaming/iterations:5"];
    if (plain > 0 && streamed > 0)
        std::printf("runWithStreaming throughput / plain pipe: %.3f (at least 0.5)\n", plain / streamed);
    std::printf("peak memory growth while streaming 200 MB: %ld KiB; largest chunk: %lld bytes\n",
                maxRssGrowthKb, (long long)largestChunk);
    return 0;
}
