// Time of one status save with 200 records already stored.
#include "services/SoftwareStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* scratch = nullptr;

void BM_SaveWith200Records(benchmark::State& state) {
    QSettings settings(scratch->filePath(QStringLiteral("defaults.conf")), QSettings::IniFormat);
    kavoro::SoftwareStore store(&settings);
    std::vector<kavoro::AISoftwarePtr> items;
    for (int i = 0; i < 200; ++i) {
        kavoro::AISoftware::Fields f;
        f.id = QStringLiteral("software-%1").arg(i);
        f.status = kavoro::SoftwareStatus::installed;
        f.version = QStringLiteral("1.%1.0").arg(i);
        f.installedAt = QDateTime::currentDateTimeUtc();
        items.push_back(std::make_shared<kavoro::AISoftware>(f));
        store.save(*items.back());
    }
    int next = 0;
    for (auto _ : state) {
        kavoro::AISoftware& item = *items[size_t(next++ % 200)];
        item.setTokenConsumedToday(item.tokenConsumedToday() + 1);
        store.save(item);
    }
    if (store.loadAll().size() != 200)
        state.SkipWithError("records lost");
}

BENCHMARK(BM_SaveWith200Records)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    scratch = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
