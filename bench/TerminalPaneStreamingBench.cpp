// 50 MB of command output streamed in 4 KB chunks through the software controller into a shown
// terminal pane: the time per chunk at the start and at the end must stay within a factor of 2.
// A real install runs a zsh loop that writes one 4 KB block each time the pane has taken the
// previous one (a token through a FIFO), so every chunk is exactly one block.
#include "WidgetsBenchApp.h"
#include "models/SoftwareCatalogEntry.h"
#include "platform/ResourceLocator.h"
#include "platform/TerminalLauncher.h"
#include "services/AgentIntegration.h"
#include "services/AuthService.h"
#include "services/HermesChatLauncher.h"
#include "services/HermesService.h"
#include "services/KeychainService.h"
#include "services/OpenClawService.h"
#include "services/ShellService.h"
#include "services/SoftwareDetectionService.h"
#include "services/SoftwareInstallService.h"
#include "services/SoftwareLibrary.h"
#include "services/SoftwareMonitorService.h"
#include "services/SoftwareStore.h"
#include "ui/Theme.h"
#include "viewmodels/SoftwareListViewModel.h"
#include "views/software/TerminalOutputView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kavoro;

namespace {

// The block file, the shell's read count and the filter in the output handler share this size. If
// they differed, chunks would no longer be recognised as blocks.
constexpr int blockSize = 4096;
int blocks = 50 * 1024 * 1024 / blockSize; // 12,800
// Chunks averaged at each end of the run. At least twice this many are needed, or the start and
// end windows would overlap.
constexpr int sample = 500;

// Mixes ordinary lines with progress lines that end in a carriage return. Pure ASCII matters: one
// byte is then one character for zsh and one code unit in a QString, so 4096 means the same at
// each stage.
QByteArray makeBlock() {
    // Output lines and curl meter lines, exactly 4 KB, ASCII.
    QByteArray block;
    int n = 0;
    while (block.size() < blockSize) {
        // Each fifth line is a meter line, at n = 4, 9, 14 and so on. It has no newline, so the
        // line after it follows a bare carriage return.
        if (n % 5 == 4)
            block += QByteArray::number(n % 101) +
                     "  100M   45  45.0M    0     0  5120k      0  0:00:20  0:00:09  0:00:11 5200k\r";
        else
            block += "building layer " + QByteArray::number(n) +
                     ": unpacking files into the model directory ...\n";
        ++n;
    }
    // The loop runs past the size, so the block is cut to 4095 bytes and closed with a newline. It
    // is then exactly 4096 bytes and the next block starts on a fresh line.
    block.truncate(blockSize - 1);
    block += '\n';
    return block;
}

// The range must lie inside the vector and count must not be 0; main checks the sizes before it
// calls.
double mean(const std::vector<double>& v, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += v[i];
    return sum / double(count);
}

// Sorts a copy of the range, so the time order of the samples is kept. With an even count it takes
// the upper middle value: for 500 samples, index 250.
double median(std::vector<double> v, size_t from, size_t count) {
    std::vector<double> part(v.begin() + from, v.begin() + from + count);
    std::sort(part.begin(), part.end());
    return part[part.size() / 2];
}

} // namespace

// Sets up the services on a scratch directory, then lets the shell and the pane take turns: each
// output signal updates the pane and hands the shell one token, and the shell answers a token with
// one block. At the end the first and last 500 samples are compared.
int main(int argc, char** argv) {
    bench::WidgetsBenchApp app(argc, argv);
    if (const int b = qEnvironmentVariableIntValue("KAVORO_BENCH_BLOCKS"); b > 0)
        blocks = b;

    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QFile blockFile(scratch.filePath(QStringLiteral("block")));
    blockFile.open(QIODevice::WriteOnly);
    blockFile.write(makeBlock());
    // Closing flushes the block to disk before the shell opens the file.
    blockFile.close();
    const QByteArray fifo = scratch.filePath(QStringLiteral("tokens")).toLocal8Bit();
    // The FIFO has to exist before it is opened below and before the install command opens it for
    // reading. This process keeps its end open until the results are printed, so the shell does
    // not meet an end of file between tokens.
    mkfifo(fifo.constData(), 0600);
    // Read-write so opening does not wait for the shell.
    const int tokens = ::open(fifo.constData(), O_RDWR);

    // Settings go to a scratch file, so the run neither reads nor changes the user's own.
    QSettings defaults(scratch.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    ShellService& shell = *new ShellService(home);
    SoftwareDetectionService detection(shell);
    SoftwareMonitorService monitor(shell);
    SoftwareInstallService installer(shell, detection);
    SoftwareStore store(&defaults);
    OpenClawService openClaw([home] { return home; });
    HermesService hermes(home);
    TerminalLauncher terminal(QStringList{scratch.path()});
    HermesChatLauncher launcher(scratch.path(), terminal);
    ResourceLocator resources(scratch.filePath(QStringLiteral("resources")));
    // The process id in the name keeps two runs at the same time from using the same entries.
    KeychainService keychain(QStringLiteral("com.kavoro.bench.%1").arg(QCoreApplication::applicationPid()));
    AgentIntegration agents(AgentIntegration::Collaborators{shell, openClaw, hermes, launcher, keychain,
                                                            [home] { return home; },
                                                            QStringLiteral("http://127.0.0.1:1/v1")});
    AuthService auth(AuthService::Environment{&keychain, &defaults, QStringLiteral("http://127.0.0.1:1"),
                                              QStringLiteral("http://127.0.0.1:1"), home,
                                              scratch.filePath(QStringLiteral("no-pkill"))});

    SoftwareCatalogEntry entry;
    entry.id = QStringLiteral("bench");
    entry.name = QStringLiteral("Bench");
    entry.description = QStringLiteral("50 MB of output");
    entry.iconName = QStringLiteral("cpu");
    // Descriptor 3 is the token FIFO and 4 the block file. The block is read once into a variable,
    // with an empty IFS and -r so that nothing is trimmed or unescaped, and then printed raw
    // without an added newline. The loop waits for a token before the first block too, so some
    // output change has to come before any block. Filling all four places in one arg call keeps a
    // percent sign in a path from being taken as a place.
    entry.installCommand =
        QStringLiteral("exec 3<'%1' 4<'%2'; IFS= read -r -k %3 -u 4 block; for i in {1..%4}; do "
                       "read -k 1 -u 3 t; print -rn -- \"$block\"; done")
            .arg(QString::fromLocal8Bit(fifo), blockFile.fileName(), QString::number(blockSize),
                 QString::number(blocks));
    entry.uninstallCommand = QStringLiteral("true");
    entry.detectCommand = QStringLiteral("false");
    const QList<SoftwareCatalogEntry> catalog{entry};

    // The catalog source is a coroutine that returns the fixed entry, so loadData() has nothing
    // else to list.
    SoftwareLibrary library(SoftwareLibrary::Services{
        detection, installer, monitor, store, resources,
        [catalog]() -> QCoro::Task<std::optional<QList<SoftwareCatalogEntry>>> { co_return catalog; }});
    auto vm = std::make_shared<SoftwareListViewModel>(SoftwareListViewModel::Services{library, agents, auth});

    TerminalOutputView pane(QString(), QStringLiteral("Bench"));
    pane.resize(800, 400);
    pane.show();

    std::vector<double> intervals;
    std::vector<double> updates;
    std::vector<qsizetype> chunkSizes;
    // Room is reserved up front so that growing the vectors does not copy samples in the middle of
    // a timed interval.
    intervals.reserve(blocks + 8);
    updates.reserve(blocks + 8);
    QElapsedTimer clock;
    qint64 last = -1;
    qsizetype lastLength = 0;
    bool started = false;
    // Runs on each change of the output. The pane is updated before the token is written, so the
    // shell cannot send the next block until the pane has taken this one, and a slow update
    // lengthens the interval.
    QObject::connect(vm.get(), &SoftwareListViewModel::terminalOutputChanged, &pane, [&] {
        QElapsedTimer update;
        update.start();
        // Counts all output so far, including text already dropped from the front, so it keeps
        // rising once the kept text stops growing. With 8192 kept and none dropped, then 8192 kept
        // and 4096 dropped, the totals are 8192 and 12288 and the chunk is 4096.
        const qsizetype length = vm->terminalOutputDropped() + vm->terminalOutput().size();
        pane.setOutput(vm->terminalOutput(), vm->terminalOutputDropped());
        const double updateMs = update.nsecsElapsed() / 1e6;
        const qint64 now = clock.nsecsElapsed();
        const qsizetype chunk = length - lastLength;
        lastLength = length;
        // Only changes of exactly one block count, and only after the first output. Other text
        // changes would mix different work into the samples.
        if (started && chunk == blockSize) {
            if (last >= 0)
                intervals.push_back((now - last) / 1e6);
            updates.push_back(updateMs);
            chunkSizes.push_back(chunk);
        }
        // Updated for uncounted changes as well, so an interval reaches back only to the signal
        // just before it.
        last = now;
        if (updates.size() % 2000 == 1999)
            std::fprintf(stderr, "%zu chunks, %.1f s\n", updates.size() + 1, now / 1e9);
        // Set after the check above, so the first output opens the measurement without being a
        // sample itself.
        if (!started && length > 0)
            started = true;
        // One token per chunk taken: the shell writes the next block.
        if (write(tokens, "x", 1) != 1)
            std::perror("write token");
    });

    bool done = false;
    // This coroutine captures by reference, so both the lambda and the locals it uses must outlive
    // it. They do, as main stays in the loop below until done is set.
    auto run = [&]() -> QCoro::Task<void> {
        co_await vm->loadData();
        // Started after loading, so the total covers the install alone.
        clock.start();
        co_await vm->install(vm->library().items().first());
        done = true;
    };
    auto task = run();
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    app.processEvents();

    const size_t n = updates.size();
    std::printf("chunks of 4096 bytes received: %zu of %d (output %.1f MB, error: %s)\n", n, blocks,
                (vm->terminalOutputDropped() + vm->terminalOutput().size()) / 1048576.0,
                qPrintable(vm->errorMessage().value_or(QStringLiteral("none"))));
    // Guards the windows below: with fewer samples the end window would overlap the start or begin
    // before the vector does.
    if (n < size_t(sample * 2) || intervals.size() < size_t(sample * 2)) {
        std::printf("too few chunks\n");
        return 1;
    }
    const double startInterval = mean(intervals, 0, sample);
    const double endInterval = mean(intervals, intervals.size() - sample, sample);
    const double startUpdate = mean(updates, 0, sample);
    const double endUpdate = mean(updates, n - sample, sample);
    std::printf("time per chunk (mean of %d): start %.3f ms, end %.3f ms, ratio %.2f\n", sample,
                startInterval, endInterval, endInterval / startInterval);
    std::printf("  median: start %.3f ms, end %.3f ms\n", median(intervals, 0, sample),
                median(intervals, intervals.size() - sample, sample));
    std::printf("pane update per chunk (mean): start %.3f ms, end %.3f ms, ratio %.2f\n", startUpdate,
                endUpdate, endUpdate / startUpdate);
    std::printf("total %.1f s\n", clock.elapsed() / 1000.0);
    // The interval covers the whole round trip through shell, controller and pane; the update
    // covers the pane alone. Both must hold, and the two ratios together show where a slowdown
    // lies. A rise from 0.40 to 0.72 ms is 1.8 and holds; to 0.84 ms it is 2.1 and fails.
    const bool holds = endInterval / startInterval <= 2.0 && endUpdate / startUpdate <= 2.0;
    std::printf("%s\n", holds ? "ratio holds (<= 2)" : "RATIO EXCEEDED");
    ::close(tokens);
    return holds ? 0 : 1;
}
