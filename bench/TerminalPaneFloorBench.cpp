// 100 MB of install output streamed into the software detail page's terminal pane, against the
// same command piped into `cat` (the floor), interleaved in one run. Judged by: CPU of the whole
// process tree (this process and every child) at most 3x the floor's; the command's own run
// time at most 1.5x the floor's; memory (PSS) after the run within 40 MB of before it; at most
// one repaint of the output per frame; and the pane scrolled to the end, showing the last output.
#include "WidgetsBenchApp.h"
#include "ui/Theme.h"
#include "views/software/SoftwareDetailView.h"
#include "views/software/TerminalOutputView.h"

#include "BenchMeasures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "BenchServices.h"

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The floor's shell is started with this environment unchanged, so both sides of the comparison
// see the same variables.
extern char** environ;

using namespace kavoro;

namespace {

// Decimal megabytes, not MiB. It is a variable because main may replace it before the first round;
// command() reads it on each call, so the floor and the pane of a round get the same size.
qint64 totalBytes = 100'000'000;
// A frame: one tick of Qt's animation timer.
constexpr double frameMs = 16.0;

// Lines of install output; the command writes its own run time to `timeFile`.
QString command(const QString& timeFile) {
    // The elapsed time is written after the pipeline ends, so it includes the time the writer was
    // blocked on a slow reader. head cuts at an exact byte count, which may fall inside a line:
    // the line is 69 bytes with its newline, so 100,000,000 bytes are 1,449,275 whole lines and 25
    // bytes of one more.
    return QStringLiteral("zmodload zsh/datetime; s=$EPOCHREALTIME; "
                          "yes 'building layer 42: unpacking files into the model directory ... done' "
                          "| head -c %1; print -r -- $(( EPOCHREALTIME - s )) > '%2'")
        .arg(totalBytes)
        .arg(timeFile);
}

// User plus system time for the given getrusage target. 1.5 s of user time and 0.25 s of system
// time give 1.75.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_CHILDREN counts a child only once it has ended and been waited for, so a reading taken
// before that misses the child's whole share.
double treeCpu() {
    return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
}

// Reads the kernel's summed figure for this process, which is in kB, and converts it to MB. An
// unreadable file or a missing line gives 0.
double pssMb() {
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    file.open(QIODevice::ReadOnly);
    // The colon in the prefix keeps out the longer Pss_ names. "Pss:   20480 kB" becomes "20480
    // kB" after the cut and trim, then 20480, then 20 MB.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The floor and the pane write to the same path, so each run has to read its time before the next
// one overwrites it. An empty or unreadable file gives 0.
double readSeconds(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().trimmed().toDouble();
}

struct Result {
    double cpu = 0;
    double commandSeconds = 0;
};

// Runs the command through the same login zsh, but with cat as the reader, and charges the run
// with the rise in tree CPU between its start and the reaping of the outer shell.
Result floorRun(const QString& timeFile) {
    const double before = treeCpu();
    const QByteArray script = ("/bin/zsh -l -c \"$1\" | cat > /dev/null");
    const QByteArray inner = command(timeFile).toUtf8();
    char sh[] = "/bin/sh", dashC[] = "-c", name[] = "sh";
    // After -c, sh takes the script, then its $0 and then $1. The command travels as $1, so its
    // own quotes and dollar signs need no escaping inside the script. The strings are locals that
    // outlive the spawn call.
    std::vector<char*> argv{
        sh,     dashC, const_cast<char*>(script.constData()), name, const_cast<char*>(inner.constData()),
        nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, sh, nullptr, nullptr, argv.data(), environ);
    int status = 0;
    // The wait has to come before the second treeCpu() call, as the shells and cat join the
    // children's total only when they are reaped.
    waitpid(pid, &status, 0);
    return {treeCpu() - before, readSeconds(timeFile)};
}

// Sits on the text area's viewport, since a scroll area draws its content there and the paint
// events do not go to the outer widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so counting does not suppress the painting it measures.
        return false;
    }
};

// Adds to the CPU and run time the figures that have no counterpart in the floor.
struct PaneResult : Result {
    double pssBefore = 0;
    double pssAfter = 0;
    double paintsPerFrame = 0;
    bool atEnd = false;
    bool showsLastOutput = false;
};

// Builds a view model over a catalog of one entry, shows its detail page and installs that entry,
// so the output takes the page's own path. The CPU, time and paint figures are taken before the
// settling pause; the scroll position, text and final memory after it.
PaneResult paneRun(const QString& timeFile) {
    bench::BenchServices services;
    SoftwareCatalogEntry entry;
    entry.id = QStringLiteral("bench");
    entry.name = QStringLiteral("Bench");
    entry.description = QStringLiteral("100 MB of output");
    entry.iconName = QStringLiteral("cpu");
    entry.installCommand = command(timeFile);
    entry.uninstallCommand = QStringLiteral("true");
    // true and false are shell commands that do nothing but succeed or fail, so detecting or
    // uninstalling the entry adds no real work.
    entry.detectCommand = QStringLiteral("false");
    services.catalog = {entry};
    auto vm = std::make_shared<SoftwareListViewModel>(services.services());
    bool loaded = false;
    // The coroutine takes its data as parameters because those are copied into its frame, while
    // captures would live in the lambda object. The shared pointer keeps the view model alive
    // across each suspension.
    const auto load = [](std::shared_ptr<SoftwareListViewModel> vm, bool* done) -> QCoro::Task<void> {
        co_await vm->loadData();
        *done = true;
    };
    [[maybe_unused]] auto loading = load(vm, &loaded);
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    SoftwareDetailView page(vm->library().items().first(), vm);
    page.resize(900, 600);
    page.show();
    // Handles the events left by showing the page before the paint counter and the baselines
    // exist, so they do not count against the output.
    QCoreApplication::processEvents();
    PaintCounter counter;
    QPlainTextEdit* area = page.terminal()->outputArea();
    area->viewport()->installEventFilter(&counter);

    PaneResult result;
    result.pssBefore = pssMb();
    const double before = treeCpu();
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    const auto install = [](std::shared_ptr<SoftwareListViewModel> vm, bool* done) -> QCoro::Task<void> {
        co_await vm->install(vm->library().items().first());
        *done = true;
    };
    [[maybe_unused]] auto installing = install(vm, &done);
    // WaitForMoreEvents sleeps until something arrives. A polling loop would add its own CPU to
    // the figure being judged.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsedMs = clock.nsecsElapsed() / 1e6;
    const int paints = counter.paints;
    result.cpu = treeCpu() - before;
    result.commandSeconds = readSeconds(timeFile);
    // The floor of one frame keeps a very short run from inflating the rate. 90 paints in 1600 ms
    // are 90 over 100 frames, or 0.90.
    result.paintsPerFrame = paints / std::max(1.0, elapsedMs / frameMs);

    // Let the last frame and the scroll animation finish.
    QEventLoop settle;
    QTimer::singleShot(600, &settle, &QEventLoop::quit);
    settle.exec();
    QScrollBar* bar = area->verticalScrollBar();
    // A pane with nothing to scroll has value and maximum both 0, which would otherwise pass as
    // being at the end.
    result.atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    // Both ends of the text are checked: the completion line last, and a line of dots first. A
    // text that lacks the leading dots counts as a miss even when its end is right.
    result.showsLastOutput = page.terminal()->displayedText().endsWith(QStringLiteral("✅ 安装完成\n")) &&
                             page.terminal()->displayedText().startsWith(QStringLiteral("...\n"));
    result.pssAfter = pssMb();
    std::printf("  pane: cpu %.2f s, command %.2f s, %d paints in %.0f ms (%.2f per frame), PSS %.0f -> "
                "%.0f MB, at end %s, last output %s\n",
                result.cpu, result.commandSeconds, paints, elapsedMs, result.paintsPerFrame, result.pssBefore,
                result.pssAfter, result.atEnd ? "yes" : "NO", result.showsLastOutput ? "yes" : "NO");
    return result;
}

} // namespace

// Each round runs the floor first and the pane right after it, and ratios are formed within the
// round, so slow drift in the machine's load touches both sides alike.
int main(int argc, char** argv) {
    bench::WidgetsBenchApp app(argc, argv);
    // An unset or non-numeric variable reads as 0 and leaves the default size in place.
    if (const int mb = qEnvironmentVariableIntValue("KAVORO_BENCH_MB"); mb > 0)
        totalBytes = qint64(mb) * 1'000'000;
    // Unset or 0 falls through to 3 rounds, and a negative number is raised to 1, so the vectors
    // below hold at least one value.
    const int rounds = std::max(1, qEnvironmentVariableIntValue("KAVORO_BENCH_ROUNDS") ?: 3);
    QTemporaryDir scratch;
    const QString timeFile = scratch.filePath(QStringLiteral("seconds"));

    std::vector<double> cpuRatios, timeRatios, pssGrowth, paintsPerFrame;
    bool shown = true;
    for (int i = 0; i < rounds; ++i) {
        const Result floor = floorRun(timeFile);
        std::printf("round %d\n  floor: cpu %.2f s, command %.2f s\n", i + 1, floor.cpu,
                    floor.commandSeconds);
        const PaneResult pane = paneRun(timeFile);
        cpuRatios.push_back(pane.cpu / floor.cpu);
        timeRatios.push_back(pane.commandSeconds / floor.commandSeconds);
        pssGrowth.push_back(pane.pssAfter - pane.pssBefore);
        paintsPerFrame.push_back(pane.paintsPerFrame);
        // One round that fails to show the end keeps this false for the rest of the run.
        shown = shown && pane.atEnd && pane.showsLastOutput;
    }
    const auto [cpuMin, cpuMax] = std::minmax_element(cpuRatios.begin(), cpuRatios.end());
    const auto [timeMin, timeMax] = std::minmax_element(timeRatios.begin(), timeRatios.end());
    std::printf("process-tree CPU / pipe floor: min %.2f, median %.2f (limit 3)\n", *cpuMin,
                bench::median(cpuRatios));
    std::printf("command run time / pipe floor: min %.2f, median %.2f (limit 1.5)\n", *timeMin,
                bench::median(timeRatios));
    std::printf("PSS growth after %lld MB: max %.0f MB (limit 40)\n", (long long)(totalBytes / 1'000'000),
                *std::max_element(pssGrowth.begin(), pssGrowth.end()));
    std::printf("repaints per frame: max %.2f (limit 1)\n",
                *std::max_element(paintsPerFrame.begin(), paintsPerFrame.end()));
    std::printf("scrolled to the end with the last output: %s\n", shown ? "yes" : "NO");
    // CPU and run time are judged by the median, so a single noisy round is forgiven; memory and
    // repaints by the worst round. CPU ratios of 2.5, 2.8 and 4.0 pass, while memory growths of
    // 10, 12 and 45 MB fail.
    const bool holds = bench::median(cpuRatios) <= 3.0 && bench::median(timeRatios) <= 1.5 &&
                       *std::max_element(pssGrowth.begin(), pssGrowth.end()) <= 40.0 &&
                       *std::max_element(paintsPerFrame.begin(), paintsPerFrame.end()) <= 1.0 && shown;
    (void)cpuMax;
    (void)timeMax;
    std::printf("%s\n", holds ? "limits hold" : "LIMIT EXCEEDED");
    return holds ? 0 : 1;
}
