// Status saves: one record with 200 and with 2,000 records stored, and one batch save of all
// 2,000 records, which must cost about what one record's save costs (the map is written and
// synced once either way).
#include "services/SoftwareStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "BenchmarkMain.h"

#include <cstdio>

namespace {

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

QString settingsPath(int count) {
    return kavoro::bench::home()->filePath(QStringLiteral("defaults-%1.conf").arg(count));
}

void saveOneRecord(benchmark::State& state, int count) {
    QSettings settings(settingsPath(count), QSettings::IniFormat);
    kavoro::SoftwareStore store(&settings);
    const auto items = makeItems(count);
    store.save(QList<kavoro::AISoftwarePtr>(items.begin(), items.end()));
    int next = 0;
    for (auto _ : state) {
        kavoro::AISoftware& item = *items[size_t(next++ % count)];
        item.setTokenConsumedToday(item.tokenConsumedToday() + 1);
        store.save(item);
    }
    if (store.loadAll().size() != count)
        state.SkipWithError("records lost");
}

void BM_SaveWith200Records(benchmark::State& state) {
    saveOneRecord(state, 200);
}

void BM_SaveWith2000Records(benchmark::State& state) {
    saveOneRecord(state, 2000);
}

void BM_BatchSaveOf2000Records(benchmark::State& state) {
    QSettings settings(settingsPath(-2000), QSettings::IniFormat);
    kavoro::SoftwareStore store(&settings);
    const auto items = makeItems(2000);
    const QList<kavoro::AISoftwarePtr> list(items.begin(), items.end());
    store.save(list);
    for (auto _ : state) {
        for (const auto& item : items)
            item->setTokenConsumedToday(item->tokenConsumedToday() + 1);
        store.save(list);
    }
    if (store.loadAll().size() != 2000)
        state.SkipWithError("records lost");
}

BENCHMARK(BM_SaveWith200Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveWith2000Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSaveOf2000Records)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    auto times = kavoro::bench::runBenchmarks(argc, argv);
    const double one = times["BM_SaveWith2000Records"];
    const double batch = times["BM_BatchSaveOf2000Records"];
    if (one > 0 && batch > 0) {
        const double ratio = batch / one;
        std::printf("batch save of 2,000 records / save of one record among 2,000: %.2f (limit 2.0) %s\n",
                    ratio, ratio <= 2.0 ? "holds" : "EXCEEDED");
        // Both in milliseconds, the unit of these benchmarks.
        std::printf("one record among 2,000: %.1f ms, all 2,000 at once: %.1f ms (stall limit 50 ms) %s\n",
                    one, batch, batch <= 50 ? "holds" : "EXCEEDED");
    }
    return 0;
}
