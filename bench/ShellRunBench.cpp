// The shell runner's cost per collected run against spawning the same login shell directly.
#include "services/ShellService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "BenchmarkMain.h"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

template <typename T> T runToEnd(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> value;
    [[maybe_unused]] auto waiter = [&]() -> QCoro::Task<void> {
        value = co_await std::move(task);
        loop.quit();
    }();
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
        waitpid(pid, &status, 0);
    }
}

void BM_ShellRun(benchmark::State& state) {
    kavoro::ShellService shell(kavoro::bench::home()->path());
    for (auto _ : state) {
        const auto result = runToEnd(shell.run(QStringLiteral("true")));
        benchmark::DoNotOptimize(result.exitCode);
    }
}

BENCHMARK(BM_BareSpawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    auto times = kavoro::bench::runBenchmarks(argc, argv);
    const double bare = times["BM_BareSpawn/min_time:2.000"];
    const double runner = times["BM_ShellRun/min_time:2.000"];
    if (bare > 0 && runner > 0)
        std::printf("run(\"true\") / bare posix_spawn: %.3f (limit 1.3)\n", runner / bare);
    return 0;
}
