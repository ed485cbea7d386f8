// A later launch's load of the software page at 2,000 entries, with the page shown: the merge
// from stored records, the detection of every entry, the process checks and the status saves.
// It prints the longest stall of the main thread during the load (limit 50 ms), the load's
// time against one login shell running the same detection commands by itself (limit 1.5), and
// how long a short command started meanwhile waits (against the same command on an idle runner).
#include "WidgetsBenchApp.h"
#include "services/ShellService.h"
#include "services/SoftwareStore.h"
#include "ui/Theme.h"
#include "utilities/ShellQuoting.h"
#include "viewmodels/SoftwareListViewModel.h"
#include "views/software/SoftwareListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "BenchMeasures.h"
#include "BenchServices.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavoro;

namespace {

constexpr int entries = 2000;

// Half the entries are installed (the command prints a path), half are not (it fails).
QString detectCommand() {
    return QStringLiteral(
        "if (( %1 % 2 )); then command -v kavoro-bench-missing-%1; else print -r -- /opt/bench/tool-%1; fi");
}

// Runs `task` to its end in a local event loop; returns milliseconds.
template <typename Task> double timed(Task&& start) {
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    [[maybe_unused]] auto task = start(&done);
    QEventLoop loop;
    while (!done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return clock.nsecsElapsed() / 1e6;
}

QCoro::Task<void> runTrue(ShellService* shell, bool* done) {
    co_await shell->run(QStringLiteral("true"));
    *done = true;
}

QCoro::Task<void> load(std::shared_ptr<SoftwareListViewModel> vm, bool* done) {
    co_await vm->loadData();
    *done = true;
}

// The floor: one login shell running every detection command in a subshell of its own.
double oneBatchedShell(const QList<SoftwareCatalogEntry>& catalog, const QString& dir) {
    QByteArray script;
    for (const SoftwareCatalogEntry& e : catalog)
        script += "( eval " + singleQuotedShellWord(e.detectCommand).toUtf8() + " ) >/dev/null 2>&1\n";
    QFile file(dir + QStringLiteral("/floor.zsh"));
    file.open(QIODevice::WriteOnly);
    file.write(script);
    file.close();
    QElapsedTimer clock;
    clock.start();
    QProcess zsh;
    zsh.start(QStringLiteral("/bin/zsh"), {QStringLiteral("-l"), QStringLiteral("-c"),
                                           QStringLiteral(". ") + singleQuotedShellWord(file.fileName())});
    zsh.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::WidgetsBenchApp app(argc, argv);

    bench::BenchServices services;
    services.catalog = bench::BenchServices::makeCatalog(entries, detectCommand());
    for (qsizetype i = 0; i < services.catalog.size(); ++i)
        services.catalog[i].detectCommand = detectCommand().arg(i);
    {
        // A later launch: every entry has its record from an earlier run.
        QList<AISoftwarePtr> earlier;
        for (const SoftwareCatalogEntry& e : services.catalog) {
            SoftwareStatusRecord record;
            record.status = SoftwareStatus::installed;
            record.version = QStringLiteral("1.0");
            earlier << std::make_shared<AISoftware>(e, record);
        }
        services.store.save(earlier);
    }

    // Rounds of floor and load in turn, so both see the same machine; medians are compared.
    constexpr int rounds = 3;
    std::vector<double> floors, loads, busyRuns, idleRuns;
    double longestStall = 0;
    std::unique_ptr<SoftwareListView> page;
    for (int round = 0; round < rounds; ++round) {
        floors.push_back(oneBatchedShell(services.catalog, services.scratch.path()));
        idleRuns.push_back(timed([&](bool* done) { return runTrue(&services.shell, done); }));

        // A new visit of the page each round; the first is a later launch's (items made from
        // their stored records), the others find the items of this run.
        page = std::make_unique<SoftwareListView>(services.services());
        page->resize(900, 700);
        // The page's own load starts once it is shown; the one timed here is the same load.
        page->show();

        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        // A short command started once the detection runs: it must not wait for the detection.
        double busyRun = -1;
        bool busyDone = false;
        QElapsedTimer busyClock;
        QTimer::singleShot(200, [&] {
            busyClock.start();
            [[maybe_unused]] auto run = [](ShellService* shell, double* ms, QElapsedTimer* clock,
                                           bool* done) -> QCoro::Task<void> {
                co_await shell->run(QStringLiteral("true"));
                *ms = clock->nsecsElapsed() / 1e6;
                *done = true;
            }(&services.shell, &busyRun, &busyClock, &busyDone);
        });
        sinceTick.start();
        ticker.start();
        loads.push_back(timed([&](bool* done) { return load(page->viewModel(), done); }));
        ticker.stop();
        while (!busyDone)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        busyRuns.push_back(busyRun);
        std::printf("round %d: load %.0f ms, one batched shell %.0f ms\n", round + 1, loads.back(),
                    floors.back());
    }
    using bench::median;
    const double floor = median(floors);
    const double loadMs = median(loads);
    const double busyRun = median(busyRuns);
    const double idleRun = median(idleRuns);

    int installed = 0;
    for (const AISoftwarePtr& item : services.library.items())
        installed += item->status() == SoftwareStatus::installed ? 1 : 0;
    const auto records = services.store.loadAll();
    std::printf("entries %lld, rows %lld, installed %d (expected %d), records %lld\n",
                qlonglong(services.library.items().size()), qlonglong(page->rowIds().size()), installed,
                entries / 2, qlonglong(records.size()));
    const bool correct =
        installed == entries / 2 && page->rowIds().size() == entries && records.size() == entries;

    const bool stallHolds = longestStall <= 50;
    std::printf("longest main-thread stall during the load: %.1f ms (limit 50 ms) %s\n", longestStall,
                stallHolds ? "holds" : "EXCEEDED");
    const double ratio = loadMs / floor;
    std::printf(
        "load with detection and saves (median of %d): %.0f ms; one batched shell: %.0f ms; ratio %.2f "
        "(limit 1.5) %s\n",
        rounds, loadMs, floor, ratio, ratio <= 1.5 ? "holds" : "EXCEEDED");
    std::printf(
        "a short command during the detection: %.1f ms, on an idle runner %.1f ms, ratio %.2f (limit 3) %s\n",
        busyRun, idleRun, busyRun / idleRun, busyRun / idleRun <= 3 ? "holds" : "EXCEEDED");
    return correct && stallHolds && ratio <= 1.5 && busyRun / idleRun <= 3 ? 0 : 1;
}
