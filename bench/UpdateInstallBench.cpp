// The whole self-update of a 151 MB package as the user meets it: the app runs from a signed
// bundle, the dev service offers a newer signed build, the update sheet's download button is
// clicked, and the time runs until the new build has been started by the relaunch script.
// Everything between is the app's own road (download, checks, extraction, signature, script,
// quit). The floor is what the same bytes cost by hand from the same loopback server: curl -o,
// sha256sum and bsdtar -x. Rounds alternate between the two. Limit: the median update within
// 2.0 times the median floor, and the app ending through its normal quit.
#include "app/KavoroApp.h"
#include "platform/CodeSignature.h"

#include "BenchMeasures.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kavoro;
using bench::median;

namespace {

// 143 MiB, or 149,946,368 bytes; the executable makes up most of the rest of the package. The size
// is a multiple of 4, which the filling in makeBundle relies on.
const qint64 kPayloadBytes = qint64(143) << 20;

// Wall-clock time, because the values cross process borders: the app prints its click, the
// relaunched build writes its start, and main subtracts one from the other.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Waits without a time limit. True means the program started, ended without a crash and returned
// 0. Its error output goes straight to the bench's own.
bool run(const QString& program, const QStringList& arguments, const QString& directory = {}) {
    QProcess p;
    if (!directory.isEmpty())
        p.setWorkingDirectory(directory);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Creates the parent directories first. A short write ends the program, since a damaged bundle
// would make the timings meaningless.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A bundle whose executable is this program; the relaunched one holds a marker.
void makeBundle(const QString& bundle, const QString& version, const QString& build, bool relaunched,
                qint64 payload, const QByteArray& key) {
    QDir(bundle).removeRecursively();
    // QFile::copy creates no directories and does not overwrite, so the old bundle is removed and
    // this path made before the copy.
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(),
                     bundle + QStringLiteral("/Contents/MacOS/Kavoro")))
        qFatal("cannot copy the executable");
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
              "<key>CFBundleIdentifier</key><string>com.kavoro.app</string>\n"
              "<key>CFBundleExecutable</key><string>Kavoro</string>\n"
              "<key>CFBundleShortVersionString</key><string>" +
                  version.toUtf8() + "</string>\n<key>CFBundleVersion</key><string>" + build.toUtf8() +
                  "</string>\n</dict></plist>\n");
    // This marker is what app() looks for to tell the relaunched build from the old one; the
    // executable is the same in both.
    if (relaunched)
        writeFile(bundle + QStringLiteral("/Contents/Resources/relaunched"), "1");
    if (payload > 0) {
        // The buffer starts uninitialized and is filled in 4-byte words, so its size must be a
        // multiple of 4 to be covered fully. The fixed seed gives the same bytes in each run, and
        // random bytes hardly compress, so the package stays about as large as the payload.
        QByteArray bytes(payload, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeFile(bundle + QStringLiteral("/Contents/Resources/payload.bin"), bytes);
    }
    // Signing comes last, when each file of the bundle is in place; a file added later would not
    // be part of what was signed.
    CodeSignature::sign(bundle, key);
}

// The app's side: the real application, with the sheet's download button clicked as soon as
// the launch check has shown it. A relaunched build only notes when it started.
int app(int argc, char** argv) {
    // Two levels up from the executable's directory: from Kavoro.app/Contents/MacOS to Kavoro.app.
    // The path comes from argv because no application object exists yet.
    const QString bundle =
        QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../..");
    const QString mark = qEnvironmentVariable("KAVORO_BENCH_UPDATE_MARK");
    // The new build stops here, before any window or service is set up, so the measured time ends
    // when its process starts and not when its interface is ready.
    if (QFileInfo::exists(bundle + QStringLiteral("/Contents/Resources/relaunched"))) {
        writeFile(mark, QByteArray::number(nowMs(), 'f', 3));
        return 0;
    }
    auto* clicker = new QTimer;
    QObject::connect(clicker, &QTimer::timeout, [clicker] {
        // The timer is never deleted and can outlast the application object, so the widget list is
        // read only while that object exists.
        if (!qApp)
            return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* button = window->findChild<QPushButton*>(QStringLiteral("downloadButton"));
            if (button && button->isVisible()) {
                // Stopped before the click, so a later tick cannot click a second time while the
                // update is under way.
                clicker->stop();
                std::printf("click %.3f\n", nowMs());
                // Standard output is a pipe here and would be buffered. Flushing gets the line to
                // the bench even if the process is later ended abruptly.
                std::fflush(stdout);
                button->click();
                return;
            }
        }
    });
    // The application is set up only inside KavoroApp::run. The zero shot is delivered once an
    // event loop runs, and only then does the 5 ms polling begin.
    QTimer::singleShot(0, [clicker] { clicker->start(5); });
    const int status = KavoroApp::run(argc, argv);
    // Reached only when run() returns, so a process that is killed or exits from deeper down
    // prints no such line and counts as forced.
    std::printf("normal-quit %.3f\n", nowMs());
    std::fflush(stdout);
    return status;
}

} // namespace

// One executable plays three parts: without the role variable it drives the bench, with it it is
// the old app, and with the marker in its bundle it is the relaunched build. The setup of packages
// and service is done once, outside the timed rounds.
int main(int argc, char** argv) {
    if (qEnvironmentVariable("KAVORO_BENCH_UPDATE_ROLE") == QLatin1String("app"))
        return app(argc, argv);

    QCoreApplication application(argc, argv);
    QTemporaryDir scratch;
    const QString root = scratch.path();
    // Both builds are signed with this one key, so the offered build has the same signer as the
    // installed one.
    const QByteArray key = CodeSignature::generatePrivateKeyPem();

    // The offered build and its package.
    const QString offered = root + QStringLiteral("/offered");
    makeBundle(offered + QStringLiteral("/Kavoro.app"), QStringLiteral("2.0.0"), QStringLiteral("200"), true,
               kPayloadBytes, key);
    const QString package = root + QStringLiteral("/Kavoro-update.zip");
    // Run from the directory that holds the bundle, so paths in the archive begin at Kavoro.app.
    // The -y option stores symbolic links as links.
    if (!run(QStringLiteral("zip"),
             {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), package,
              QStringLiteral("Kavoro.app")},
             offered))
        qFatal("zip failed");
    // Kept untouched as the source for each round, because an update replaces the installed copy.
    const QString pristine = root + QStringLiteral("/pristine/Kavoro.app");
    makeBundle(pristine, QStringLiteral("1.0.0"), QStringLiteral("100"), false, 0, key);

    QProcess service;
    service.start(QStringLiteral(KAVORO_DEVSERVICE_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
    // Port 0 lets the service choose, and the first line it prints is the port, so nothing can be
    // requested before that line arrives.
    if (!service.waitForReadyRead(10000))
        qFatal("the dev service printed no port");
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(service.readLine().trimmed().toInt());
    {
        QProcess offer;
        // The -f option turns an HTTP error into a nonzero exit code, which the check below
        // depends on.
        offer.start(QStringLiteral("curl"),
                    {QStringLiteral("-sf"), QStringLiteral("-X"), QStringLiteral("POST"),
                     QStringLiteral("-d"),
                     QString::fromUtf8(QJsonDocument(QJsonObject{{"package_path", package},
                                                                 {"version", "2.0.0"},
                                                                 {"build_number", 200}})
                                           .toJson(QJsonDocument::Compact)),
                     origin + QStringLiteral("/__control/update")});
        if (!offer.waitForFinished(60000) || offer.exitCode() != 0)
            qFatal("cannot offer the package");
    }
    const QString url = origin + QStringLiteral("/downloads/Kavoro-update.zip");
    std::printf("package %.1f MB\n", QFileInfo(package).size() / 1e6);

    std::vector<double> floors, updates, exits;
    int normalQuits = 0;
    const int rounds = qEnvironmentVariableIntValue("KAVORO_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("KAVORO_BENCH_ROUNDS")
                           : 5;
    // Each round times the floor, then installs a fresh old build in its own home, runs it until
    // it exits and waits for the mark of the new build.
    for (int round = 0; round < rounds; ++round) {
        // The floor: the same bytes by hand.
        const QString work = root + QStringLiteral("/floor");
        // The last round's files are removed before the clock starts, so neither the cleanup nor
        // overwriting adds to the floor.
        QDir(work).removeRecursively();
        QDir().mkpath(work + QStringLiteral("/x"));
        const double floorStart = nowMs();
        // The steps are chained with &&, so a failed download or checksum fails the round instead
        // of yielding a short time.
        if (!run(QStringLiteral("/bin/bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("curl -sf -o p.zip '%1' && sha256sum p.zip >/dev/null && "
                                 "bsdtar -xf p.zip -C x")
                      .arg(url)},
                 work))
            qFatal("the floor failed (curl, sha256sum and bsdtar are needed)");
        floors.push_back(nowMs() - floorStart);

        // The app.
        const QString home = root + QStringLiteral("/round%1").arg(round);
        const QString installed = home + QStringLiteral("/Applications/Kavoro.app");
        QDir().mkpath(home + QStringLiteral("/Applications"));
        QDir().mkpath(home + QStringLiteral("/tmp"));
        if (!run(QStringLiteral("cp"), {QStringLiteral("-a"), pristine, installed}))
            qFatal("cannot install the old build");
        const QString mark = home + QStringLiteral("/relaunched");
        // Home, cache, config, data and temporary directories all lie inside the round's own
        // directory, so a round starts without state from an earlier one. The role and mark
        // variables have to reach the relaunched build as well, as it takes the same way through
        // main.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVORO_BENCH_UPDATE_ROLE"), QStringLiteral("app"));
        env.insert(QStringLiteral("KAVORO_BENCH_UPDATE_MARK"), mark);
        env.insert(QStringLiteral("KAVORO_UPDATE_ORIGIN"), origin);
        // A socket of its own keeps this instance apart from another copy that may be running on
        // the machine.
        env.insert(QStringLiteral("KAVORO_INSTANCE_SOCKET"), home + QStringLiteral("/instance.sock"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        // A platform set by the caller is kept, so the run can also be watched on a real display.
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess old;
        old.setProcessEnvironment(env);
        old.setProcessChannelMode(QProcess::SeparateChannels);
        // Each line of the app's console with the time it arrived, for the trace.
        QList<QPair<double, QByteArray>> lines;
        QObject::connect(&old, &QProcess::readyReadStandardOutput, [&] {
            while (old.canReadLine())
                lines.append({nowMs(), old.readLine().trimmed()});
        });
        old.start(installed + QStringLiteral("/Contents/MacOS/Kavoro"));
        if (!old.waitForStarted(10000))
            qFatal("the app did not start");
        // No event loop runs in main. waitForFinished also handles the process's pipes, so it is
        // what makes the handler above receive its lines, and it returns early when the process
        // ends.
        while (old.state() != QProcess::NotRunning)
            old.waitForFinished(50);
        const double exited = nowMs();
        // Picks up what is left in the buffer after the exit, such as a last line without a
        // newline.
        lines.append({exited, old.readAllStandardOutput().trimmed()});
        // Stays 0 if no click line is found. From "click 1234.500" the cut after six characters
        // leaves 1234.500.
        double click = 0;
        bool normal = false;
        for (const auto& [at, line] : lines) {
            if (line.startsWith("click "))
                click = line.mid(6).toDouble();
            normal = normal || line.startsWith("normal-quit ");
        }
        // Times are printed relative to the click, so events of the launch before it have a
        // negative offset.
        if (qEnvironmentVariableIsSet("KAVORO_BENCH_TRACE"))
            for (const auto& [at, line] : lines)
                std::printf("  %+7.0f ms  %s\n", at - click, line.constData());
        // The old process has already ended, and the new one is no child of the bench, so its mark
        // file is the only sign of it. The wait is at most 600 times 50 ms, or 30 s.
        for (int i = 0; i < 600 && !QFileInfo::exists(mark); ++i)
            QThread::msleep(50);
        QFile marked(mark);
        // Without a click or a mark there is no time to report, so the whole run is aborted
        // instead of averaging over fewer rounds.
        if (click == 0 || !marked.open(QIODevice::ReadOnly))
            qFatal("round %d: no update happened (click %.0f)", round, click);
        const double relaunched = marked.readAll().toDouble();
        // Ends at the time the new build wrote itself, so the 50 ms polling step above does not
        // enter the result.
        updates.push_back(relaunched - click);
        exits.push_back(exited - click);
        normalQuits += normal ? 1 : 0;
        std::printf("round %d: floor %.0f ms, click to exit %.0f ms (%s quit), click to relaunch %.0f ms\n",
                    round, floors.back(), exits.back(), normal ? "normal" : "forced", updates.back());
        std::fflush(stdout);
        // Each round leaves a full bundle of about 150 MB and perhaps a download, so its directory
        // is removed at once.
        QDir(home).removeRecursively();
    }
    service.kill();
    service.waitForFinished();

    const double floor = median(floors), update = median(updates);
    const double ratio = update / floor;
    // Speed is judged by the medians, but one forced quit is enough to fail. With a floor of 900
    // ms and an update of 1620 ms the ratio is 1.8, which holds with 5 normal quits of 5 and fails
    // with 4.
    const bool holds = ratio <= 2.0 && normalQuits == rounds;
    std::printf(
        "update of a %.0f MB package: floor (curl + sha256sum + bsdtar) min %.0f / median %.0f ms; click "
        "to relaunch min %.0f / median %.0f ms; click to exit median %.0f ms; normal quits %d of %d; "
        "ratio %.2f (limit 2.0, every quit normal) %s\n",
        QFileInfo(package).size() / 1e6, *std::min_element(floors.begin(), floors.end()), floor,
        *std::min_element(updates.begin(), updates.end()), update, median(exits), normalQuits, rounds, ratio,
        holds ? "holds" : "EXCEEDED");
    return holds ? 0 : 1;
}
