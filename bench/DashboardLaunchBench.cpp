// A fresh launch at 2,000 and 20,000 entries with the dashboard as the start page: the page,
// the catalog load, the merge, one detection of every entry and the tiles, then a visit of the
// software page. Each launch runs in a process of its own, in turn with the floor: the same
// load and detection shown by a plain QStandardItemModel in a QListView filled once the load
// has ended. It prints the longest main-thread stall from the start of the page until the
// detection has ended (limit 50 ms), the memory each entry adds (PSS, against the floor's),
// and the detection probes of the launch (one per entry for both pages).
#include "WidgetsBenchApp.h"
#include "services/APIService.h"
#include "services/SoftwareStore.h"
#include "services/TokenAPIService.h"
#include "ui/Theme.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/SoftwareListViewModel.h"
#include "views/dashboard/DashboardView.h"
#include "views/software/SoftwareListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QStandardItemModel>
#include <QTimer>

#include "BenchMeasures.h"
#include "BenchServices.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace kavoro;

namespace {

// Half the entries are installed (the command prints a path), half are not (it fails); every
// probe leaves a line in the home's "probes" file.
QString detectCommand() {
    return QStringLiteral("print -r -- %1 >> ~/probes; if (( %1 % 2 )); then command -v "
                          "kavoro-bench-missing-%1; else print -r -- /opt/bench/tool-%1; fi");
}

double pssMegabytes() {
    return bench::memoryMegabytes("smaps_rollup", "Pss");
}

void spinUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

// One launch in this process; prints "stall pssBefore pssAfter probes".
int runLaunch(const QString& mode, int entries) {
    bench::BenchServices services;
    services.catalog = bench::BenchServices::makeCatalog(entries, detectCommand());
    KeychainService keychain(QStringLiteral("com.kavoro.bench.dashboard"));
    // Nothing answers here: the token cards keep their zeros.
    APIService api(QStringLiteral("http://127.0.0.1:1/api/v1"), keychain);
    TokenAPIService tokens(api);
    settle(50);
    const double pssBefore = pssMegabytes();

    double longestStall = 0;
    double longestStallEnd = 0;
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.nsecsElapsed() / 1e6 > longestStall) {
            longestStall = sinceTick.nsecsElapsed() / 1e6;
            longestStallEnd = sinceLaunch.nsecsElapsed() / 1e6;
        }
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();

    std::unique_ptr<QWidget> page;
    std::shared_ptr<SoftwareListViewModel> floorLoad;
    QStandardItemModel floorModel;
    bool floorDone = false;
    if (mode == QLatin1String("dashboard")) {
        page = std::make_unique<DashboardView>(DashboardViewModel::Services{tokens, services.library});
    } else {
        auto* list = new QListView;
        list->setUniformItemSizes(true);
        list->setModel(&floorModel);
        page.reset(list);
        floorLoad = std::make_shared<SoftwareListViewModel>(services.services());
        [[maybe_unused]] auto task = [](std::shared_ptr<SoftwareListViewModel> vm, QStandardItemModel* model,
                                        bool* done) -> QCoro::Task<void> {
            co_await vm->loadData();
            QList<QStandardItem*> rows;
            for (const AISoftwarePtr& item : vm->library().items())
                rows.append(new QStandardItem(item->name()));
            model->invisibleRootItem()->appendRows(rows);
            *done = true;
        }(floorLoad, &floorModel, &floorDone);
    }
    page->resize(900, 760);
    page->show();
    // Until the load with its detection has ended and what it published is drawn.
    double mergedAt = -1;
    spinUntil([&] {
        if (mergedAt < 0 && !services.library.items().isEmpty())
            mergedAt = sinceLaunch.nsecsElapsed() / 1e6;
        return !services.library.items().isEmpty() && !services.library.isLoading() &&
               (mode == QLatin1String("dashboard") || floorDone);
    });
    const double endedAt = sinceLaunch.nsecsElapsed() / 1e6;
    settle(100);
    ticker.stop();
    std::fprintf(
        stderr,
        "%s %d: longest stall %.1f ms ending at %.0f ms; list merged at %.0f ms, load ended at %.0f ms\n",
        qPrintable(mode), entries, longestStall, longestStallEnd, mergedAt, endedAt);
    const double pssAfter = pssMegabytes();

    if (mode == QLatin1String("dashboard")) {
        // The software page's first visit: the launch's load serves it too.
        auto software = std::make_unique<SoftwareListView>(services.services());
        software->resize(900, 760);
        software->show();
        settle(100);
        spinUntil([&] {
            return !services.library.isLoading() &&
                   software->rowIds().size() == services.library.items().size();
        });
        settle(100);
    }
    QFile probes(services.home + QStringLiteral("/probes"));
    probes.open(QIODevice::ReadOnly);
    const qsizetype probeCount = probes.readAll().count('\n');
    std::printf("%f %f %f %lld\n", longestStall, pssBefore, pssAfter, qlonglong(probeCount));
    return 0;
}

struct Launch {
    double stall = -1;
    double memory = 0; // PSS the launch added, MB
    qlonglong probes = 0;
    bool finished = false;
};

Launch launch(const QString& self, const QString& mode, int entries, int timeoutMs) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--launch"), mode, QString::number(entries)});
    Launch result;
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(-1);
        return result;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 4)
        return result;
    result.stall = fields[0].toDouble();
    result.memory = fields[2].toDouble() - fields[1].toDouble();
    result.probes = fields[3].toLongLong();
    result.finished = true;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 4 && QByteArray(argv[1]) == "--launch") {
        bench::WidgetsBenchApp app(argc, argv);
        return runLaunch(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // A launch that takes longer than this is cut off and counts as exceeded.
    const int timeoutMs = qEnvironmentVariableIntValue("KAVORO_BENCH_TIMEOUT_MS") > 0
                              ? qEnvironmentVariableIntValue("KAVORO_BENCH_TIMEOUT_MS")
                              : 180000;
    constexpr int rounds = 3;
    const int sizes[] = {2000, 20000};
    bool holds = true;
    std::map<int, double> dashboardMemory, floorMemory;
    for (const int entries : sizes) {
        std::vector<double> dashStalls, floorStalls, dashMem, floorMem;
        qlonglong probes = -1;
        bool finished = true;
        for (int round = 0; round < rounds && finished; ++round) {
            const Launch floor = launch(self, QStringLiteral("floor"), entries, timeoutMs);
            const Launch dash = launch(self, QStringLiteral("dashboard"), entries, timeoutMs);
            std::printf("%d entries, round %d: dashboard stall %.1f ms, +%.1f MB, %lld probes; floor stall "
                        "%.1f ms, +%.1f MB\n",
                        entries, round + 1, dash.stall, dash.memory, dash.probes, floor.stall, floor.memory);
            finished = dash.finished && floor.finished;
            if (!finished)
                break;
            dashStalls.push_back(dash.stall);
            floorStalls.push_back(floor.stall);
            dashMem.push_back(dash.memory);
            floorMem.push_back(floor.memory);
            probes = std::max(probes, dash.probes);
        }
        if (!finished) {
            std::printf("%d entries: a launch did not finish within %d s EXCEEDED\n", entries,
                        timeoutMs / 1000);
            holds = false;
            continue;
        }
        const double stall = bench::median(dashStalls);
        const double floorStall = bench::median(floorStalls);
        const bool stallHolds = stall <= 50;
        std::printf("%d entries: longest main-thread stall from launch to the end of detection %.1f ms, "
                    "floor %.1f ms, ratio %.2f (limit 50 ms) %s\n",
                    entries, stall, floorStall, stall / floorStall, stallHolds ? "holds" : "EXCEEDED");
        const bool probesHold = probes == entries;
        std::printf(
            "%d entries: detection probes for the dashboard and the software page %lld (limit %d) %s\n",
            entries, probes, entries, probesHold ? "holds" : "EXCEEDED");
        holds = holds && stallHolds && probesHold;
        dashboardMemory[entries] = bench::median(dashMem);
        floorMemory[entries] = bench::median(floorMem);
    }
    if (dashboardMemory.size() == 2) {
        const double span = sizes[1] - sizes[0];
        const double perEntry = (dashboardMemory[sizes[1]] - dashboardMemory[sizes[0]]) * 1024 / span;
        const double floorPerEntry = (floorMemory[sizes[1]] - floorMemory[sizes[0]]) * 1024 / span;
        const double ratio = perEntry / floorPerEntry;
        const bool memoryHolds = ratio <= 1.5;
        std::printf(
            "memory per entry (PSS, 2,000 to 20,000): %.2f KB, floor %.2f KB, ratio %.2f (limit 1.5) %s\n",
            perEntry, floorPerEntry, ratio, memoryHolds ? "holds" : "EXCEEDED");
        holds = holds && memoryHolds;
    }
    return holds ? 0 : 1;
}
