#pragma once

// Shared entry of the benchmark programs: a Qt application, a throw-away HOME, and the mean
// real time of each benchmark by name so a program can print the ratios it is judged by.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

namespace kavoro::bench {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The scratch home of this run, valid while the benchmarks run.
inline QTemporaryDir*& home() {
    static QTemporaryDir* dir = nullptr;
    return dir;
}

// Runs every registered benchmark and returns their times by name. `prepare` runs once the
// application object exists.
template <typename App = QCoreApplication>
std::map<std::string, double> runBenchmarks(int argc, char** argv, void (*prepare)() = nullptr) {
    App app(argc, argv);
    if (prepare)
        prepare();
    QTemporaryDir dir;
    home() = &dir;
    qputenv("HOME", dir.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    home() = nullptr;
    return reporter.times;
}

} // namespace kavoro::bench
