// How long the start waits for the keychain before it can build its window: the session
// restore reads "auth_token", "user_id" and "display_name". Each measurement is a fresh process
// (the keychain connection is made once per process), once reading the items when the restore
// needs them and once with the read started before the application object is built. The
// latter must wait at most 5 ms. Needs a running Secret Service (a desktop session).
#include "services/KeychainService.h"
#include "services/StoredKeys.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "BenchMeasures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavoro;

namespace {

const QStringList items{keys::Keychain::sessionToken, keys::Keychain::userId, keys::Keychain::displayName};

// One start: returns the milliseconds the restore's reads kept the start waiting.
int child(int argc, char** argv, bool prefetch) {
    KeychainService keychain(QStringLiteral("com.kavoro.bench.restore"));
    if (prefetch)
        keychain.prefetch(items);
    QApplication app(argc, argv);
    Theme::apply();
    QElapsedTimer wait;
    wait.start();
    for (const QString& item : items)
        keychain.get(item);
    std::printf("%.3f\n", wait.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && QByteArray(argv[1]) == "--start")
        return child(argc, argv, argc > 2 && QByteArray(argv[2]) == "prefetch");

    QCoreApplication app(argc, argv);
    {
        KeychainService keychain(QStringLiteral("com.kavoro.bench.restore"));
        keychain.save(items[0], QStringLiteral("token-of-the-bench"));
        keychain.save(items[1], QStringLiteral("user-1"));
        keychain.save(items[2], QStringLiteral("Bench"));
    }
    std::vector<double> direct, prefetched;
    for (int i = 0; i < 7; ++i) {
        for (bool prefetch : {false, true}) {
            QProcess start;
            start.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--start"),
                         prefetch ? QStringLiteral("prefetch") : QStringLiteral("direct")});
            start.waitForFinished(-1);
            (prefetch ? prefetched : direct).push_back(start.readAllStandardOutput().trimmed().toDouble());
        }
    }
    const double d = bench::median(direct), p = bench::median(prefetched);
    const double ratio = p / d;
    std::printf("start waits for the keychain: read when needed %.1f ms, read while the application is built "
                "%.1f ms; ratio %.2f (limit 1.0) %s\n",
                d, p, ratio, ratio < 1.0 ? "holds" : "EXCEEDED");
    KeychainService keychain(QStringLiteral("com.kavoro.bench.restore"));
    for (const QString& item : items)
        keychain.remove(item);
    return ratio < 1.0 ? 0 : 1;
}
