// The software page at 2,000 entries: a search keystroke, a category change and the list's
// population, each with the repaint that follows, against a plain QStandardItemModel behind a
// QSortFilterProxyModel in a QListView of the same size (the floor).
#include "ui/Theme.h"
#include "viewmodels/SoftwareListModel.h"
#include "viewmodels/SoftwareListViewModel.h"
#include "views/software/CategoryChip.h"
#include "views/software/SoftwareListView.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "BenchServices.h"
#include "BenchmarkMain.h"

#include <cstdio>

using namespace kavoro;

namespace {

// Times the real software page and a plain Qt list on the same number of rows, and exits with 1
// when a judged figure exceeds its limit. Each benchmark builds its own Page or Floor before the
// timed loop, so loading and the first showing are not counted. Inside the loop it changes the
// search, category or rows and then forces a repaint. The mean times come back by benchmark name,
// and main holds the page's against the floor's.
constexpr int entries = 2000;
// Used in turn so that each step changes the result: on the floor "program 1" leaves 1,111 rows
// (1, 10-19, 100-199, 1000-1999), "program 12" leaves 111, and the null string brings back all
// 2,000.
const QString searches[] = {QStringLiteral("program 1"), QStringLiteral("program 12"), QString()};

// A page whose controller has loaded the catalog (nothing to detect).
struct Page {
    // Declared before the view so that it is destroyed after it; the view works on these services.
    bench::BenchServices services;
    std::unique_ptr<SoftwareListView> view;

    Page() {
        services.catalog = bench::BenchServices::makeCatalog(entries);
        view = std::make_unique<SoftwareListView>(services.services());
        view->resize(900, 700);
        view->show();
        bool loaded = false;
        // The coroutine lambda outlives its statement, so it must capture nothing.
        const auto load = [](std::shared_ptr<SoftwareListViewModel> vm, bool* done) -> QCoro::Task<void> {
            co_await vm->loadData();
            *done = true;
        };
        [[maybe_unused]] auto task = load(view->viewModel(), &loaded);
        // Waits for the rows as well as the load, so that no benchmark starts on a partly filled
        // page.
        while (!loaded || view->rowIds().size() != entries)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    // repaint() draws before it returns, where update() would only queue the drawing and leave it
    // out of the measured time.
    void repaint() { view->list()->viewport()->repaint(); }
};

struct Floor {
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    QListView list;

    Floor() {
        proxy.setSourceModel(&model);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        list.setUniformItemSizes(true);
        list.setModel(&proxy);
        list.resize(200, 600);
        populate();
        list.show();
        QCoreApplication::processEvents();
    }
    void populate() {
        // Deletes the old items; the model owns those appended below. The proxy and the list are
        // already attached, so each appended row passes through them one at a time.
        model.clear();
        for (int i = 0; i < entries; ++i)
            model.appendRow(new QStandardItem(QStringLiteral("Program %1").arg(i)));
    }
    void repaint() { list.viewport()->repaint(); }
};

void BM_FloorKeystroke(benchmark::State& state) {
    Floor floor;
    int n = 0;
    for (auto _ : state) {
        floor.proxy.setFilterFixedString(searches[n++ % 3]);
        floor.repaint();
    }
}

void BM_FloorPopulation(benchmark::State& state) {
    Floor floor;
    for (auto _ : state) {
        floor.populate();
        floor.repaint();
    }
}

void BM_PageKeystroke(benchmark::State& state) {
    Page page;
    int n = 0;
    for (auto _ : state) {
        page.view->searchField()->setText(searches[n++ % 3]);
        page.repaint();
    }
    // No events are processed between this and the check, so the page must apply the text within
    // setText() itself.
    page.view->searchField()->setText(QString());
    if (page.view->rowIds().size() != entries)
        state.SkipWithError("the search did not come back to every row");
}

void BM_PageCategoryChange(benchmark::State& state) {
    Page page;
    int n = 0;
    for (auto _ : state) {
        page.view->chips()[n++ % 5]->click();
        page.repaint();
    }
}

void BM_PagePopulation(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        // What the library announces when a load publishes its list.
        emit page.view->viewModel()->library().listReplaced();
        page.repaint();
    }
    if (page.view->rowIds().size() != entries)
        state.SkipWithError("rows lost");
}

// The unit matters beyond the printout: the reporter stores times in it, and main compares them
// with limits in milliseconds.
BENCHMARK(BM_FloorKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCategoryChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPopulation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePopulation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto times = bench::runBenchmarks<QApplication>(argc, argv, [] { Theme::apply(); });
    const double floorKey = times["BM_FloorKeystroke"];
    const double key = times["BM_PageKeystroke"];
    const double chip = times["BM_PageCategoryChange"];
    const double floorFill = times["BM_FloorPopulation"];
    const double fill = times["BM_PagePopulation"];
    bool holds = true;
    // Both limits must hold: 12 ms against a 2 ms floor is 6 x and passes, but against a 1 ms
    // floor it is 12 x and fails a limit of 10 although it is under 16 ms.
    const auto report = [&](const char* what, double ms, double floor, double ratioLimit, double msLimit) {
        const bool ok = ms <= msLimit && ms / floor <= ratioLimit;
        holds = holds && ok;
        std::printf("%s at %d entries: %.2f ms, %.2f x the floor (limits %.0f ms, %.0f x) %s\n", what,
                    entries, ms, ms / floor, msLimit, ratioLimit, ok ? "holds" : "EXCEEDED");
    };
    if (floorKey > 0 && floorFill > 0) {
        report("search keystroke with repaint", key, floorKey, 10, 16);
        // The floor has no categories, so its keystroke, also a filter change with a repaint, is
        // the measure here.
        report("category change with repaint", chip, floorKey, 10, 16);
        report("list population with repaint", fill, floorFill, 10, 100);
    }
    return holds ? 0 : 1;
}
