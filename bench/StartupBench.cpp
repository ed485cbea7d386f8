// What a start costs. First paint of the app signed out and with a restored session, against a
// bare Widgets window started the same way in the same round: each start is a fresh process,
// timed from its launch to the first paint into a window it made, as the X server reports it
// (damage reports), so nothing in the app is instrumented. Limit: median ratio 2.5 for either.
// Then the memory (PSS of the whole process tree) once the main view has shown after a sign-in
// through the web login, against a restored session. Limit: median ratio 1.5. The signed-in
// app goes on in a fresh process of the built app; that process's tree is measured once the
// first one has gone.
//
// Runs in a D-Bus session of its own with a throw-away keyring, on its own X server (Xvfb)
// unless DISPLAY is set, against the dev service on loopback; a Release build shows the figures
// the app has. Options: --rounds N (default 9); KAVORO_BENCH_APP=path times the first paint of
// another build of the app (an earlier one, say) against the same floor.
#include "app/ContentView.h"
#include "app/KavoroApp.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"
#include "services/AuthService.h"
#include "services/KeychainService.h"
#include "services/SessionHandOver.h"
#include "services/StoredKeys.h"
#include "ui/Theme.h"
#include "views/auth/LoginView.h"
#include "views/auth/WebAuthView.h"
#include "views/web/WebEngineModule.h"

#include "BenchMeasures.h"
#include "support/WindowTimeline.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <signal.h>
#include <unistd.h>
#include <vector>

using namespace kavoro;
using bench::median;
using namespace std::chrono_literals;

namespace {

const QStringList sessionItems{keys::Keychain::sessionToken, keys::Keychain::userId,
                               keys::Keychain::displayName, keys::Keychain::userApiKey};
constexpr int settleMs = 3000; // after the main view shows, before the memory is read

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// ---- The memory of a process tree ------------------------------------------------------------

std::vector<pid_t> treeOf(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toInt(), pid);
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

// Kilobytes of proportional set size of `root` and its descendants, and how many they are.
std::pair<long, int> treePss(pid_t root) {
    long kb = 0;
    int processes = 0;
    for (const pid_t pid : treeOf(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        ++processes;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kb += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return {kb, processes};
}

// Not gone and not a zombie (the successor is not this process's child: others reap it).
bool isRunning(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// ---- One app in this process, for the memory figures ----------------------------------------

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs the app as KavoroApp::run does; with `webSignIn`, signs in through the web login with
// the keyboard, as a user does. Prints the tree's memory once the main view has settled.
int appChild(int argc, char** argv, bool webSignIn) {
    KavoroApp::prepareProcess();
    KeychainService::shared().prefetch(
        {keys::Keychain::sessionToken, keys::Keychain::userId, keys::Keychain::displayName});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavoro"));
    QApplication::setOrganizationName(QStringLiteral("Kavoro"));
    Theme::apply();
    WebEngineModule::setPath(QStringLiteral(KAVORO_WEBENGINE_MODULE));
    const Bundle bundle(QStringLiteral(KAVORO_APP_BUNDLE));
    KavoroApp kavoro(AuthService::shared(), bundle);
    // As the app runs: the instance on its socket, and the hand-over to a fresh process.
    SingleInstance instance(qEnvironmentVariable("KAVORO_INSTANCE_SOCKET"));
    instance.listen();
    SessionHandOver handOver(instance,
                             {bundle.bundlePath(), QStringLiteral(KAVORO_APP_BUNDLE "/Contents/MacOS/Kavoro"),
                              QCoreApplication::applicationPid()});
    kavoro.setSessionHandOver(&handOver);
    bool handedOver = false;
    QObject::connect(&kavoro, &KavoroApp::exitRequested, [&handedOver] { handedOver = true; });
    kavoro.window()->show();
    const auto mainViewShows = [&] {
        return handedOver || (qobject_cast<ContentView*>(kavoro.content()) && kavoro.content()->isVisible());
    };
    if (webSignIn) {
        auto* login = qobject_cast<LoginView*>(kavoro.content());
        if (!login) {
            std::fprintf(stderr, "web sign-in: the app did not start signed out\n");
            return 2;
        }
        login->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
        bool loaded = false;
        if (WebAuthView* web = login->webAuthView())
            QObject::connect(web, &WebAuthView::loadFinished, web, [&loaded](bool ok) { loaded = ok; });
        if (!spinUntil([&] { return loaded; }, 30s)) {
            std::fprintf(stderr, "web sign-in: the login page did not load\n");
            return 2;
        }
        // Into the page, then phone, password and Enter, as typed.
        kavoro.window()->activateWindow();
        QWidget* view = login->webAuthView()->findChild<QWidget*>();
        view->setFocus(Qt::TabFocusReason);
        if (!spinUntil([] { return QApplication::focusWidget() != nullptr; }, 10s)) {
            std::fprintf(stderr, "web sign-in: the page did not take the keyboard\n");
            return 2;
        }
        QTest::qWait(300);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("13912345678"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("any password"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    if (!spinUntil(mainViewShows, 30s)) {
        std::fprintf(stderr, "%s: the main view did not show\n", webSignIn ? "web sign-in" : "restore");
        return 2;
    }
    if (handedOver) {
        // Its successor is measured once this process has gone.
        std::printf("successor %lld\n", static_cast<long long>(handOver.successorProcessId()));
        std::fflush(stdout);
        return 0;
    }
    QTest::qWait(settleMs);
    const auto [kb, processes] = treePss(getpid());
    std::printf("%ld %d\n", kb, processes);
    std::fflush(stdout);
    return 0;
}

// ---- First paint, watched from outside -------------------------------------------------------

// Milliseconds from `started` to the first paint, of at least 100 by 100 pixels, into a
// top-level window made after the last call; nullopt when none comes within `timeout`.
std::optional<double> firstPaint(test::WindowTimeline& timeline, const QElapsedTimer& started,
                                 std::chrono::milliseconds timeout) {
    std::optional<double> painted;
    while (!painted && started.elapsed() < timeout.count()) {
        timeline.poll(5);
        if (const auto at = timeline.firstPaint())
            painted =
                started.nsecsElapsed() / 1e6 -
                std::chrono::duration<double, std::milli>(test::WindowTimeline::Clock::now() - *at).count();
    }
    timeline.forget();
    return painted;
}

// Ends a start of the benchmark's and everything it started (its own process group).
void stop(QProcess& process) {
    const pid_t group = static_cast<pid_t>(process.processId());
    if (group > 1)
        ::kill(-group, SIGTERM);
    if (!process.waitForFinished(5000) && group > 1) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(5000);
    }
}

void startInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
}

std::optional<double> timeFirstPaint(test::WindowTimeline& timeline, const QString& program) {
    QProcess start;
    QElapsedTimer started;
    started.start();
    startInOwnGroup(start, program, {});
    const std::optional<double> painted = firstPaint(timeline, started, 30s);
    stop(start);
    return painted;
}

std::optional<std::pair<long, int>> memoryAfter(const QString& mode) {
    QProcess child;
    startInOwnGroup(child, QCoreApplication::applicationFilePath(), {mode});
    child.waitForFinished(90'000);
    // The last line: the app prints its own console lines before.
    QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    stop(child);
    if (fields.size() == 2 && fields[0] == "successor") {
        const pid_t successor = fields[1].toInt();
        if (successor <= 1)
            return std::nullopt;
        QThread::msleep(settleMs);
        const auto [kb, processes] = treePss(successor);
        ::kill(successor, SIGTERM);
        for (int i = 0; i < 500 && isRunning(successor); ++i)
            QThread::msleep(10);
        if (isRunning(successor))
            ::kill(successor, SIGKILL);
        fields = {QByteArray::number(qlonglong(kb)), QByteArray::number(processes)};
    }
    if (child.exitCode() != 0 || fields.size() != 2) {
        std::fprintf(stderr, "%s: exit %d\n", qPrintable(mode), child.exitCode());
        return std::nullopt;
    }
    return std::make_pair(fields[0].toLong(), fields[1].toInt());
}

// ---- The run's surroundings ------------------------------------------------------------------

bool startKeyring() {
    QProcess keyring;
    keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")});
    keyring.write("kavoro-bench");
    keyring.closeWriteChannel();
    keyring.waitForFinished(10'000);
    for (int i = 0; i < 200; ++i) {
        QProcess query;
        query.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                     QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                     QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                     QStringLiteral("org.freedesktop.secrets")});
        query.waitForFinished(5000);
        if (query.readAllStandardOutput().contains("true"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// A line the process prints first (Xvfb its display, the dev service its port).
QString firstLine(QProcess& process) {
    while (!process.canReadLine() && process.waitForReadyRead(10'000)) {
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

void setSession(const std::map<QString, QString>& values) {
    KeychainService keychain;
    for (const QString& item : sessionItems) {
        const auto value = values.find(item);
        if (value == values.end())
            keychain.remove(item);
        else
            keychain.save(item, value->second);
    }
}

int inside(int rounds) {
    if (!startKeyring()) {
        std::fprintf(stderr, "no Secret Service came up\n");
        return 2;
    }
    QProcess xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
        const QString display = firstLine(xvfb);
        if (display.isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 2;
        }
        qputenv("DISPLAY", (QLatin1Char(':') + display).toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess service;
    service.start(QStringLiteral(KAVORO_DEVSERVICE_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
    const QString origin = QStringLiteral("http://127.0.0.1:") + firstLine(service);
    for (const char* name : {"KAVORO_ACCOUNT_ORIGIN", "KAVORO_LOGIN_ORIGIN", "KAVORO_VENDOR_WEBSITE",
                             "KAVORO_QQ_PLATFORM_ORIGIN", "KAVORO_UPDATE_ORIGIN"})
        qputenv(name, origin.toUtf8());
    qputenv("KAVORO_ACCOUNT_DOMAINS", "127.0.0.1;localhost");
    qputenv("KAVORO_INSTANCE_SOCKET", (QDir::homePath() + QStringLiteral("/kavoro-instance")).toUtf8());

    test::WindowTimeline watcher;
    if (!watcher.ready()) {
        std::fprintf(stderr, "the X server has no damage reports\n");
        return 2;
    }
    // A first web sign-in: it warms the disk cache and leaves the session a restore reads.
    setSession({});
    if (!memoryAfter(QStringLiteral("--web-sign-in"))) {
        std::fprintf(stderr, "the web sign-in did not go through\n");
        return 2;
    }
    std::map<QString, QString> session;
    {
        KeychainService keychain;
        for (const QString& item : sessionItems)
            if (const auto value = keychain.get(item))
                session[item] = *value;
    }

    const QString app = qEnvironmentVariableIsSet("KAVORO_BENCH_APP")
                            ? qEnvironmentVariable("KAVORO_BENCH_APP")
                            : QStringLiteral(KAVORO_APP_BUNDLE "/Contents/MacOS/Kavoro");
    const QString floor = QStringLiteral(KAVORO_BARE_WINDOW_PATH);
    std::vector<double> floorMs, signedOutMs, signedInMs, outRatios, inRatios, webKb, restoredKb, pssRatios;
    int webProcesses = 0, restoredProcesses = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto bare = timeFirstPaint(watcher, floor);
        setSession({});
        const auto out = timeFirstPaint(watcher, app);
        setSession(session);
        const auto in = timeFirstPaint(watcher, app);
        setSession({});
        const auto web = memoryAfter(QStringLiteral("--web-sign-in"));
        const auto restored = memoryAfter(QStringLiteral("--restored"));
        if (!bare || !out || !in || !web || !restored) {
            std::fprintf(stderr, "round %d: a start did not paint or did not reach the main view\n", round);
            return 2;
        }
        floorMs.push_back(*bare);
        signedOutMs.push_back(*out);
        signedInMs.push_back(*in);
        outRatios.push_back(*out / *bare);
        inRatios.push_back(*in / *bare);
        webKb.push_back(web->first);
        restoredKb.push_back(restored->first);
        pssRatios.push_back(double(web->first) / restored->first);
        webProcesses = web->second;
        restoredProcesses = restored->second;
        std::printf("round %d: first paint floor %.0f ms, signed out %.0f ms, signed in %.0f ms; "
                    "PSS after web sign-in %.1f MB (%d processes), restored %.1f MB (%d)\n",
                    round, *bare, *out, *in, web->first / 1024.0, web->second, restored->first / 1024.0,
                    restored->second);
        std::fflush(stdout);
    }
    stop(service);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    constexpr double paintLimit = 2.5, memoryLimit = 1.5;
    const double outMedian = median(outRatios), inMedian = median(inRatios), pssMedian = median(pssRatios);
    std::printf("first paint, bare Widgets window: min %.0f ms, median %.0f ms\n", minimum(floorMs),
                median(floorMs));
    std::printf("first paint signed out: min %.0f ms, median %.0f ms; ratio min %.2f, median %.2f "
                "(limit %.1f) %s\n",
                minimum(signedOutMs), median(signedOutMs), minimum(outRatios), outMedian, paintLimit,
                outMedian <= paintLimit ? "holds" : "EXCEEDED");
    std::printf("first paint signed in: min %.0f ms, median %.0f ms; ratio min %.2f, median %.2f "
                "(limit %.1f) %s\n",
                minimum(signedInMs), median(signedInMs), minimum(inRatios), inMedian, paintLimit,
                inMedian <= paintLimit ? "holds" : "EXCEEDED");
    std::printf("PSS once the main view shows: after a web sign-in median %.1f MB (%d processes), "
                "restored session %.1f MB (%d); ratio min %.2f, median %.2f (limit %.1f) %s\n",
                median(webKb) / 1024.0, webProcesses, median(restoredKb) / 1024.0, restoredProcesses,
                minimum(pssRatios), pssMedian, memoryLimit, pssMedian <= memoryLimit ? "holds" : "EXCEEDED");
    return outMedian <= paintLimit && inMedian <= paintLimit && pssMedian <= memoryLimit ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--web-sign-in" || mode == "--restored")
        return appChild(argc, argv, mode == "--web-sign-in");

    QCoreApplication app(argc, argv);
    int rounds = 9;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rounds"));
        at > 0 && at + 1 < arguments.size())
        rounds = std::max(1, arguments[at + 1].toInt());
    if (qEnvironmentVariableIsSet("KAVORO_BENCH_SESSION"))
        return inside(rounds);

    // A private D-Bus session, keyring, HOME and settings for the whole run.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/kavoro-startup-bench-XXXXXX"));
    for (const char* dir : {"home", "runtime", "data", "cache", "config"})
        QDir(scratch.path()).mkpath(QString::fromLatin1(dir));
    QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", scratch.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", scratch.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", scratch.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    qputenv("KAVORO_BENCH_SESSION", "1");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QProcess session;
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QStringLiteral("dbus-run-session"),
                  QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath()} +
                      arguments.mid(1));
    session.waitForFinished(-1);
    return session.exitStatus() == QProcess::NormalExit ? session.exitCode() : 2;
}
