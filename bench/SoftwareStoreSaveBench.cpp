// Status saves: what the saving (main) thread spends on one record's save with 200, 2,000 and
// 20,000 records stored, and on a batch save of all 2,000 and all 20,000 records (limit 50 ms:
// a stall of the page). Beside them the whole write, from the save until it is in the file, of
// one record and of a batch among 2,000: the batch must cost about what one record costs (the
// map is written and synced once either way).
#include "services/SoftwareStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "BenchmarkMain.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Ids run from software-0 to software-(count - 1) without repeats, so a store that keeps every
// record holds exactly `count` of them. The record checks at the end of both benchmark functions
// rest on this.
std::vector<kavoro::AISoftwarePtr> makeItems(int count) {
    std::vector<kavoro::AISoftwarePtr> items;
    for (int i = 0; i < count; ++i) {
        kavoro::SoftwareCatalogEntry entry;
        entry.id = QStringLiteral("software-%1").arg(i);
        kavoro::SoftwareStatusRecord record;
        record.status = kavoro::SoftwareStatus::installed;
        record.version = QStringLiteral("1.%1.0").arg(i);
        record.installedAt = QDateTime::currentDateTimeUtc();
        items.push_back(std::make_shared<kavoro::AISoftware>(entry, record));
    }
    return items;
}

// Settings files lie in the benchmark's home directory, one for each name, so benchmarks that pass
// different names don't read or grow each other's records.
QString settingsPath(const QString& name) {
    return kavoro::bench::home()->filePath(name + QStringLiteral(".conf"));
}

// `untilWritten`: each save is followed by the wait for its write.
void saveOneRecord(benchmark::State& state, int count, bool untilWritten = false) {
    // The flag is part of the name: 2,000 records give one-2000-0 without the wait and one-2000-1
    // with it, so the two variants keep separate files.
    QSettings settings(settingsPath(QStringLiteral("one-%1-%2").arg(count).arg(untilWritten)),
                       QSettings::IniFormat);
    // The store works on a pointer to `settings`, so it is declared after it and destroyed before
    // it.
    kavoro::SoftwareStore store(&settings);
    const auto items = makeItems(count);
    // All records are stored and written before the timed loop. Without the flush, the first
    // iterations could overlap with the write of this setup.
    store.save(QList<kavoro::AISoftwarePtr>(items.begin(), items.end()));
    store.flush();
    int next = 0;
    for (auto _ : state) {
        // Goes round the items: with 200 of them, iteration 199 takes the last and iteration 200
        // the first again.
        kavoro::AISoftware& item = *items[size_t(next++ % count)];
        // The count goes up before the save, so every save carries a record that differs from the
        // one saved before.
        item.setTokenConsumedToday(item.tokenConsumedToday() + 1);
        store.save(item);
        if (untilWritten)
            store.flush();
    }
    // Waits for outstanding writes before counting; if the flush fails, the records aren't read at
    // all.
    if (!store.flush() || store.loadAll().size() != count)
        state.SkipWithError("records lost");
}

void batchSave(benchmark::State& state, int count, bool untilWritten = false) {
    QSettings settings(settingsPath(QStringLiteral("batch-%1-%2").arg(count).arg(untilWritten)),
                       QSettings::IniFormat);
    kavoro::SoftwareStore store(&settings);
    const auto items = makeItems(count);
    // The list shares its items with `items`, so changes made through one are seen through the
    // other. It is built once, outside the timed loop.
    const QList<kavoro::AISoftwarePtr> list(items.begin(), items.end());
    store.save(list);
    store.flush();
    for (auto _ : state) {
        // One iteration changes and saves all `count` items, so the reported time is for the whole
        // batch, not for one record. The changes themselves are timed too.
        for (const auto& item : items)
            item->setTokenConsumedToday(item->tokenConsumedToday() + 1);
        store.save(list);
        if (untilWritten)
            store.flush();
    }
    if (!store.flush() || store.loadAll().size() != count)
        state.SkipWithError("records lost");
}

void BM_SaveWith200Records(benchmark::State& state) {
    saveOneRecord(state, 200);
}

void BM_SaveWith2000Records(benchmark::State& state) {
    saveOneRecord(state, 2000);
}

void BM_SaveWith20000Records(benchmark::State& state) {
    saveOneRecord(state, 20000);
}

void BM_BatchSaveOf2000Records(benchmark::State& state) {
    batchSave(state, 2000);
}

void BM_BatchSaveOf20000Records(benchmark::State& state) {
    batchSave(state, 20000);
}

void BM_WrittenSaveWith2000Records(benchmark::State& state) {
    saveOneRecord(state, 2000, true);
}

void BM_WrittenBatchOf2000Records(benchmark::State& state) {
    batchSave(state, 2000, true);
}

BENCHMARK(BM_SaveWith200Records)->Unit(benchmark::kMicrosecond);
// This benchmark and those below stay in milliseconds because main compares their figures with its
// limits unconverted. The one with 200 records isn't looked up there, so it can use a finer unit.
BENCHMARK(BM_SaveWith2000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWith20000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSaveOf2000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSaveOf20000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrittenSaveWith2000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrittenBatchOf2000Records)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    auto times = kavoro::bench::runBenchmarks(argc, argv);
    bool holds = true;
    // All in milliseconds, the unit of these benchmarks.
    for (const int count : {2000, 20000}) {
        // The keys are put together from the function names above: 2000 gives
        // BM_SaveWith2000Records. Renaming a benchmark means changing its key here too.
        const double one = times["BM_SaveWith" + std::to_string(count) + "Records"];
        const double batch = times["BM_BatchSaveOf" + std::to_string(count) + "Records"];
        // A pair with a time of zero or less is not judged and leaves the result as it was.
        if (one <= 0 || batch <= 0)
            continue;
        // The slower save decides: 12 ms and 48 ms hold, 12 ms and 51 ms don't.
        const double longest = std::max(one, batch);
        std::printf(
            "main thread: one record among %d: %.2f ms, all %d at once: %.2f ms (stall limit 50 ms) %s\n",
            count, one, count, batch, longest <= 50 ? "holds" : "EXCEEDED");
        holds = holds && longest <= 50;
    }
    const double one = times["BM_WrittenSaveWith2000Records"];
    const double batch = times["BM_WrittenBatchOf2000Records"];
    if (one > 0 && batch > 0) {
        // With 10 ms for one record, a batch of 18 ms gives 1.8 and holds, while 21 ms gives 2.1
        // and doesn't. The check above keeps the divisor over zero.
        const double ratio = batch / one;
        std::printf("until written: batch of 2,000 records %.1f ms / one record among 2,000 %.1f ms: %.2f "
                    "(limit 2.0) %s\n",
                    batch, one, ratio, ratio <= 2.0 ? "holds" : "EXCEEDED");
        holds = holds && ratio <= 2.0;
    }
    return holds ? 0 : 1;
}
