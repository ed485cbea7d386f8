// The shell runner's cost per collected run against spawning the same login shell directly.
#include "services/ShellService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

// Prints how many times longer ShellService takes to run a trivial command than posix_spawn with
// waitpid does. main points home at a scratch directory, the two benchmarks run under one
// reporter, and its times map carries their mean times by name to the final division. home must be
// set before BM_ShellRun starts, since the service is built from its path.
extern char** environ;

namespace {

QTemporaryDir* home = nullptr;

template <typename T> T runToEnd(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> value;
    [[maybe_unused]] auto waiter = [&]() -> QCoro::Task<void> {
        value = co_await std::move(task);
        loop.quit();
    }();
    // The coroutine may already have finished during the call above; its quit() then came before
    // exec() and has no effect, so exec() would never return.
    if (!value)
        loop.exec();
    return *value;
}

void BM_BareSpawn(benchmark::State& state) {
    char zsh[] = "/bin/zsh", login[] = "-l", dashC[] = "-c", command[] = "true";
    char* argv[] = {zsh, login, dashC, command, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, zsh, nullptr, nullptr, argv, environ) != 0)
            state.SkipWithError("posix_spawn failed");
        int status = 0;
        // Reaps the child and puts the shell's whole run, not just its start, into the timed part.
        waitpid(pid, &status, 0);
    }
}

void BM_ShellRun(benchmark::State& state) {
    kavoro::ShellService shell(home->path());
    for (auto _ : state) {
        const auto result = runToEnd(shell.run(QStringLiteral("true")));
        benchmark::DoNotOptimize(result.exitCode);
    }
}

BENCHMARK(BM_BareSpawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    // The suffix comes from MinTime(2.0) and must change with it: a name missing from the map
    // reads as 0, and no ratio is printed.
    const double bare = reporter.times["BM_BareSpawn/min_time:2.000"];
    const double runner = reporter.times["BM_ShellRun/min_time:2.000"];
    if (bare > 0 && runner > 0)
        std::printf("run(\"true\") / bare posix_spawn: %.3f (limit 1.3)\n", runner / bare);
    return 0;
}
