#include "services/RelaunchHandOver.h"

#include "services/RelaunchError.h"
#include "support/TestSupport.h"
#include "utilities/FileError.h"
#include "utilities/ShellQuoting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther);
}

// A throw-away bundle whose executable appends its version and its own path to `marker`, so a
// test sees which bundle was started from where. `payloadBytes` fills Contents/Resources.
void makeBundle(const QString& path, const QString& version, const QString& marker,
                qint64 payloadBytes = 4096) {
    writeFile(path + "/Contents/MacOS/Kavoro",
              "#!/bin/sh\necho \"" + version.toUtf8() + " $0\" >> " + singleQuotedShellWord(marker).toUtf8() +
                  "\n",
              true);
    writeFile(path + "/Contents/Info.plist", "<plist><dict><key>CFBundleVersion</key><string>" +
                                                 version.toUtf8() + "</string></dict></plist>");
    writeFile(path + "/Contents/Resources/payload", QByteArray(payloadBytes, 'p'));
}

// What makes a bundle whole and runnable here: its executable, its version and all its payload.
std::optional<QString> wholeBundleVersion(const QString& path, qint64 payloadBytes = 4096) {
    const QFileInfo executable(path + "/Contents/MacOS/Kavoro");
    const QByteArray plist = readFile(path + "/Contents/Info.plist");
    if (!executable.isExecutable() || QFileInfo(path + "/Contents/Resources/payload").size() != payloadBytes)
        return std::nullopt;
    for (const char* version : {"v1", "v2"})
        if (plist.contains(QByteArray("<string>") + version + "</string>"))
            return QString::fromLatin1(version);
    return std::nullopt;
}

// A process standing in for the running app; the script waits for it to end.
class DummyApp {
public:
    DummyApp() {
        m_process.start("/bin/sleep", {"120"});
        m_process.waitForStarted();
    }
    ~DummyApp() { end(); }
    qint64 pid() const { return m_process.processId(); }
    void end() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

// One relaunch scene in a temporary directory: the installed bundle under "Applications", the
// verified new one in a work directory, and the marker the bundles write when started.
class RelaunchScene {
public:
    explicit RelaunchScene(const QString& bundleName = "Kavoro.app") {
        applications = root.filePath("Applications");
        work = root.filePath("tmp/Kavoro_update_8E2F9C1A-0B7D-4E55-9C1E-3A4B5C6D7E8F");
        oldApp = applications + "/" + bundleName;
        newApp = work + "/" + bundleName;
        marker = root.filePath("launched");
        QDir().mkpath(applications);
        QDir().mkpath(work);
    }

    RunningApp running(qint64 pid) const { return {oldApp, oldApp + "/Contents/MacOS/Kavoro", pid}; }
    QString scriptPath() const { return work + "/update.sh"; }
    QByteArray launched() const { return readFile(marker); }
    // The script ends by removing the work directory; a launch (setsid -f) may come just before.
    bool finished() const { return !QFileInfo::exists(work) && !launched().isEmpty(); }
    QStringList leftovers() const {
        return QDir(applications).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    test::TemporaryHome root;
    QString applications, work, oldApp, newApp, marker;
};

// Runs the script with bash and waits for it, with `environment` added to this process's.
int runScript(const QString& scriptPath, const QStringList& environment = {},
              const QStringList& wrapper = {}) {
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    bash.setProcessEnvironment(env);
    const QStringList command = wrapper + QStringList{"/bin/bash", scriptPath};
    bash.start(command.first(), command.mid(1));
    if (!bash.waitForFinished(60000))
        return -1;
    return bash.exitCode();
}

} // namespace

TEST(RelaunchScriptTest, ScriptTextForAnInstalledApp) {
    const QString expected = QString::fromUtf8(R"(#!/bin/bash
# Kavoro 自动更新脚本
CURRENT_PID=4321
NEW_APP='/tmp/Kavoro_update_8E2F9C1A-0B7D-4E55-9C1E-3A4B5C6D7E8F/Kavoro.app'
OLD_APP='/Applications/Kavoro.app'
WORK_DIR='/tmp/Kavoro_update_8E2F9C1A-0B7D-4E55-9C1E-3A4B5C6D7E8F'

echo "等待 Kavoro 退出 (PID: $CURRENT_PID)..."

# 等待旧进程退出（最多30秒）
for i in $(seq 1 300); do
    if ! kill -0 $CURRENT_PID 2>/dev/null; then
        break
    fi
    sleep 0.1
done

STAGED="${OLD_APP}.new"
BACKUP="${OLD_APP}.backup"
HAVE_BACKUP=0

launch() {
    setsid -f "$OLD_APP"/Contents/MacOS/'Kavoro' </dev/null >/dev/null 2>&1
}

# 任何一步失败：放回旧版本并重新启动
abort() {
    echo "更新失败，正在恢复旧版本..."
    if [ $HAVE_BACKUP -eq 1 ]; then
        mv -T "$BACKUP" "$OLD_APP"
    fi
    rm -rf "$STAGED"
    launch
    rm -rf "$WORK_DIR"
    exit 1
}

# 新版本先放到旧版本旁边，之后只在同一文件系统内改名
rm -rf "$STAGED"
mv -T "$NEW_APP" "$STAGED" || abort

# 备份旧版本
if [ -d "$OLD_APP" ]; then
    rm -rf "$BACKUP"
    mv -T "$OLD_APP" "$BACKUP" || abort
    HAVE_BACKUP=1
    echo "旧版本已备份到: $BACKUP"
fi

# 移动新版本到位
mv -T "$STAGED" "$OLD_APP" || abort

echo "更新成功，正在启动新版本..."
rm -rf "$BACKUP"
launch

# 清理临时目录
rm -rf "$WORK_DIR")");
    const QString work = "/tmp/Kavoro_update_8E2F9C1A-0B7D-4E55-9C1E-3A4B5C6D7E8F";
    EXPECT_EQ(
        RelaunchHandOver::scriptText(4321, work + "/Kavoro.app", "/Applications/Kavoro.app", work, "Kavoro"),
        expected);
}

TEST(RelaunchScriptTest, EveryPathIsOneWordWhateverItHolds) {
    const QString path = "/Apps/it's \"my\" $HOME `id` \\ app\nnext.app";
    const QString text = RelaunchHandOver::scriptText(7, path + "/new", path, path + "/work", "Ka'v o");
    // Bash itself reads the assignments back: each value equals its path exactly.
    QProcess bash;
    const qsizetype from = text.indexOf("NEW_APP="), to = text.indexOf("\n\necho");
    ASSERT_TRUE(from > 0 && to > from);
    bash.start("/bin/bash", {"-c", text.mid(from, to - from) +
                                       "\nprintf '%s\\0' \"$NEW_APP\" \"$OLD_APP\" \"$WORK_DIR\""});
    ASSERT_TRUE(bash.waitForFinished(10000));
    QByteArray expected;
    for (const QString& value : {path + "/new", path, path + "/work"})
        expected += value.toUtf8() + '\0';
    EXPECT_EQ(bash.readAllStandardOutput(), expected) << bash.readAllStandardError().constData();
    EXPECT_TRUE(text.contains("\"$OLD_APP\"/Contents/MacOS/'Ka'\\''v o'"));
}

// The installation's last step, for real: the script runs detached against throw-away bundles
// while a dummy process stands in for this app; the termination requested after the script
// has started ends the dummy, as the app's own quitting would.
class RelaunchHandOverTest : public testing::Test {
protected:
    QElapsedTimer clock;
    qint64 terminationRequestedAt = -1;
    qint64 forcedExitAt = -1;
    DummyApp dummy;
    bool endDummyOnTermination = true;
    RelaunchHandOver handOver{{[this] {
                                   terminationRequestedAt = clock.elapsed();
                                   if (endDummyOnTermination)
                                       dummy.end();
                               },
                               [this] { forcedExitAt = clock.elapsed(); }}};
    std::exception_ptr launchFailure;

    void start(const RelaunchScene& scene) {
        ASSERT_GT(dummy.pid(), 1);
        clock.start();
        handOver.handOver(scene.work, scene.newApp, scene.running(dummy.pid()),
                          [this](std::exception_ptr error) { launchFailure = error; });
    }
};

TEST_F(RelaunchHandOverTest, SwapsInTheNewBundleAndStartsIt) {
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    // Left by an earlier update that was cut short.
    makeBundle(scene.oldApp + ".backup", "v1", scene.marker);
    makeBundle(scene.oldApp + ".new", "v1", scene.marker);

    start(scene);
    // Written and executable before anything is started.
    EXPECT_EQ(
        readFile(scene.scriptPath()),
        RelaunchHandOver::scriptText(dummy.pid(), scene.newApp, scene.oldApp, scene.work, "Kavoro").toUtf8());
    EXPECT_TRUE(QFileInfo(scene.scriptPath()).isExecutable());
    EXPECT_EQ(terminationRequestedAt, -1);

    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }, 15s)) << scene.launched().constData();
    EXPECT_FALSE(launchFailure);
    EXPECT_GE(terminationRequestedAt, RelaunchHandOver::terminationDelayMs);
    EXPECT_LT(terminationRequestedAt, RelaunchHandOver::forcedExitDelayMs);
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v2");
    EXPECT_EQ(scene.launched(), "v2 " + scene.oldApp.toUtf8() + "/Contents/MacOS/Kavoro\n");
    EXPECT_EQ(scene.leftovers(), QStringList{"Kavoro.app"});
    ASSERT_TRUE(test::waitUntil([&] { return forcedExitAt >= 0; }, 5s));
    EXPECT_GE(forcedExitAt, RelaunchHandOver::forcedExitDelayMs);
}

TEST_F(RelaunchHandOverTest, WaitsForTheAppToEnd) {
    endDummyOnTermination = false;
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);

    start(scene);
    test::spin(2500ms);
    EXPECT_GE(terminationRequestedAt, 0);
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v1");
    EXPECT_EQ(wholeBundleVersion(scene.newApp), "v2");
    EXPECT_TRUE(scene.launched().isEmpty());

    dummy.end();
    QElapsedTimer ended;
    ended.start();
    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }, 10s));
    // The script looks once a second.
    EXPECT_LT(ended.elapsed(), 2500);
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v2");
}

TEST_F(RelaunchHandOverTest, BundleNameWithShellCharactersIsMovedAndStarted) {
    RelaunchScene scene("K'a \"v\" $HOME `touch pwned` o.app");
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);

    start(scene);
    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }, 15s));
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v2");
    EXPECT_EQ(scene.launched(), "v2 " + scene.oldApp.toUtf8() + "/Contents/MacOS/Kavoro\n");
    EXPECT_EQ(scene.leftovers(), QStringList{QFileInfo(scene.oldApp).fileName()});
    EXPECT_FALSE(QFileInfo::exists(scene.root.filePath("pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/pwned"));
}

TEST_F(RelaunchHandOverTest, BashThatCannotStartReportsAndKeepsTheAppRunning) {
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    handOver.setBashPath(scene.root.filePath("no-such-bash"));

    start(scene);
    ASSERT_TRUE(test::waitUntil([&] { return bool(launchFailure); }));
    EXPECT_THROW(std::rethrow_exception(launchFailure), RelaunchError);
    test::spin(800ms);
    EXPECT_EQ(terminationRequestedAt, -1);
    EXPECT_EQ(forcedExitAt, -1);
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v1");
    EXPECT_TRUE(dummy.running());
}

// The hand-over refuses what the script must not touch, before writing or starting anything.
TEST_F(RelaunchHandOverTest, RefusesWhatIsNoBundle) {
    struct Case {
        const char* name;
        std::function<RunningApp(const RelaunchScene&, qint64)> running;
        std::function<void(const RelaunchScene&)> prepare;
    };
    const Case cases[] = {
        {"executable outside any bundle",
         [](const RelaunchScene& s, qint64 pid) {
             return RunningApp{s.applications, s.applications + "/Kavoro", pid};
         },
         [](const RelaunchScene& s) { writeFile(s.applications + "/Kavoro", "#!/bin/sh\n", true); }},
        {"executable of another bundle",
         [](const RelaunchScene& s, qint64 pid) {
             return RunningApp{s.oldApp, s.root.filePath("Other.app/Contents/MacOS/Kavoro"), pid};
         },
         [](const RelaunchScene& s) { makeBundle(s.root.filePath("Other.app"), "v1", s.marker); }},
        {"bundle path is the root directory",
         [](const RelaunchScene& s, qint64 pid) {
             return RunningApp{"/", s.oldApp + "/Contents/MacOS/Kavoro", pid};
         },
         {}},
        {"no running process id",
         [](const RelaunchScene& s, qint64) {
             return RunningApp{s.oldApp, s.oldApp + "/Contents/MacOS/Kavoro", 1};
         },
         {}},
        {"new bundle without the executable",
         [](const RelaunchScene& s, qint64 pid) { return s.running(pid); },
         [](const RelaunchScene& s) { QFile::remove(s.newApp + "/Contents/MacOS/Kavoro"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelaunchScene scene;
        makeBundle(scene.oldApp, "v1", scene.marker);
        makeBundle(scene.newApp, "v2", scene.marker);
        if (c.prepare)
            c.prepare(scene);
        EXPECT_THROW(handOver.handOver(scene.work, scene.newApp, c.running(scene, dummy.pid()), {}),
                     RelaunchError);
        EXPECT_FALSE(QFileInfo::exists(scene.scriptPath()));
    }
    test::spin(700ms);
    EXPECT_EQ(terminationRequestedAt, -1);
}

TEST_F(RelaunchHandOverTest, ScriptThatCannotBeWrittenIsAFileError) {
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    writeFile(scene.root.filePath("plain-file"), "x");
    EXPECT_THROW(
        handOver.handOver(scene.root.filePath("plain-file"), scene.newApp, scene.running(dummy.pid()), {}),
        FileError);
    test::spin(700ms);
    EXPECT_EQ(terminationRequestedAt, -1);
}

// The swap itself, run for real with bash against throw-away bundles. After every outcome
// one whole, runnable bundle sits at the app's path and is started; nothing else is left.
class RelaunchSwapTest : public testing::Test {
protected:
    // Writes the script of `scene` for a process that has already ended.
    void writeScript(const RelaunchScene& scene) {
        writeFile(scene.scriptPath(),
                  RelaunchHandOver::scriptText(999999999, scene.newApp, scene.oldApp, scene.work, "Kavoro")
                      .toUtf8());
    }
    static bool canMountPrivately() {
        return QProcess::execute(
                   "/usr/bin/unshare",
                   {"-m", "--propagation", "private", "/bin/sh", "-c",
                    "d=$(mktemp -d) && mount -t tmpfs -o size=1m tmpfs \"$d\"; s=$?; umount \"$d\" "
                    "2>/dev/null; rmdir \"$d\"; exit $s"}) == 0;
    }
};

TEST_F(RelaunchSwapTest, NoBundleAtTheAppPathGetsTheNewOne) {
    RelaunchScene scene;
    makeBundle(scene.newApp, "v2", scene.marker);
    writeScript(scene);
    EXPECT_EQ(runScript(scene.scriptPath()), 0);
    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }));
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v2");
    EXPECT_EQ(scene.leftovers(), QStringList{"Kavoro.app"});
}

TEST_F(RelaunchSwapTest, FailedBackupMoveKeepsAndRestartsTheOldApp) {
    // A name that fits with ".new" but is too long for the file system with ".backup".
    RelaunchScene scene(QString(250 - 4, 'k') + ".app");
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    writeScript(scene);
    EXPECT_EQ(runScript(scene.scriptPath()), 1);
    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }));
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v1");
    EXPECT_EQ(scene.launched(), "v1 " + scene.oldApp.toUtf8() + "/Contents/MacOS/Kavoro\n");
    EXPECT_EQ(scene.leftovers(), QStringList{QFileInfo(scene.oldApp).fileName()});
}

TEST_F(RelaunchSwapTest, FailedSwapPutsTheBackupBackAndRestartsTheOldApp) {
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    writeScript(scene);
    // A rename that the file system refuses cannot be arranged for one rename alone; this mv
    // refuses the staged bundle's move into place and does every other move for real.
    const QString bin = scene.root.filePath("bin");
    writeFile(bin + "/mv", "#!/bin/sh\ncase \"$2\" in *.app.new) exit 1;; esac\nexec /bin/mv \"$@\"\n", true);
    EXPECT_EQ(runScript(scene.scriptPath(), {"PATH=" + bin + ":" + qEnvironmentVariable("PATH")}), 1);
    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }));
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v1");
    EXPECT_EQ(scene.launched(), "v1 " + scene.oldApp.toUtf8() + "/Contents/MacOS/Kavoro\n");
    EXPECT_EQ(scene.leftovers(), QStringList{"Kavoro.app"});
}

// The work directory on another file system: the new bundle is copied across before anything
// of the old one is touched.
TEST_F(RelaunchSwapTest, WorkDirectoryOnAnotherFileSystem) {
    if (!canMountPrivately())
        GTEST_SKIP() << "no private mount namespace for a second file system (unshare -m, mount tmpfs)";
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    const QString source = scene.root.filePath("new-source");
    makeBundle(source + "/Kavoro.app", "v2", scene.marker);
    writeScript(scene);
    // The script is written beside the tmpfs that then covers the work directory.
    const QString script = scene.root.filePath("update.sh");
    QFile::rename(scene.scriptPath(), script);
    // The work directory exists only on the second file system, mounted on its parent.
    QDir(scene.work).removeRecursively();
    const int status =
        runScript(script, {"WORK=" + scene.work, "SOURCE=" + source, "APPS=" + scene.applications},
                  {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                   "mount -t tmpfs tmpfs \"${WORK%/*}\" && mkdir \"$WORK\" && cp -a \"$SOURCE/Kavoro.app\" "
                   "\"$WORK/\" && "
                   "[ \"$(stat -c %d \"$WORK\")\" != \"$(stat -c %d \"$APPS\")\" ] && exec \"$@\"",
                   "sh"});
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !scene.launched().isEmpty(); }));
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v2");
    EXPECT_EQ(scene.launched(), "v2 " + scene.oldApp.toUtf8() + "/Contents/MacOS/Kavoro\n");
    EXPECT_EQ(scene.leftovers(), QStringList{"Kavoro.app"});
}

// A cross-device move that runs out of space half-way leaves a truncated copy: it must never
// take the place of the old bundle.
TEST_F(RelaunchSwapTest, CrossDeviceMoveThatFailsHalfWayKeepsTheOldApp) {
    if (!canMountPrivately())
        GTEST_SKIP() << "no private mount namespace for a second file system (unshare -m, mount tmpfs)";
    RelaunchScene scene;
    const qint64 small = 4096, large = 3 * 1024 * 1024;
    const QString source = scene.root.filePath("old-source");
    makeBundle(source + "/Kavoro.app", "v1", scene.marker, small);
    makeBundle(scene.newApp, "v2", scene.marker, large);
    writeScript(scene);
    const QString result = scene.root.filePath("result");
    // The installed app's folder is a 2 MB file system: the 3 MB bundle does not fit in it.
    const int status =
        runScript(scene.scriptPath(), {"APPS=" + scene.applications, "SOURCE=" + source, "RESULT=" + result},
                  {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                   "mount -t tmpfs -o size=2m tmpfs \"$APPS\" && cp -a \"$SOURCE/Kavoro.app\" \"$APPS/\" && "
                   "\"$@\"; s=$?; cp -a \"$APPS\" \"$RESULT\"; exit $s",
                   "sh"});
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(test::waitUntil([&] { return !scene.launched().isEmpty(); }));
    EXPECT_EQ(wholeBundleVersion(result + "/Kavoro.app", small), "v1");
    EXPECT_EQ(QDir(result).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Kavoro.app"});
    EXPECT_EQ(scene.launched(), "v1 " + scene.oldApp.toUtf8() + "/Contents/MacOS/Kavoro\n");
    EXPECT_FALSE(QFileInfo::exists(scene.work));
}

TEST_F(RelaunchSwapTest, AppThatDoesNotEndIsReplacedAfterThirtySeconds) {
    DummyApp stuck;
    ASSERT_GT(stuck.pid(), 1);
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    writeFile(
        scene.scriptPath(),
        RelaunchHandOver::scriptText(stuck.pid(), scene.newApp, scene.oldApp, scene.work, "Kavoro").toUtf8());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runScript(scene.scriptPath()), 0);
    EXPECT_GE(clock.elapsed(), 29000);
    EXPECT_TRUE(stuck.running());
    ASSERT_TRUE(test::waitUntil([&] { return scene.finished(); }));
    EXPECT_EQ(wholeBundleVersion(scene.oldApp), "v2");
}

// As the self-updater calls it: the step first; a refusal is reported to the failure callback
// before the alert, and nothing is started.
TEST_F(RelaunchHandOverTest, RelaunchReportsTheStepAndFailuresInOrder) {
    RelaunchScene scene;
    makeBundle(scene.newApp, "v2", scene.marker);
    QStringList events;
    handOver.relaunch(
        scene.work, scene.newApp, {scene.applications, scene.applications + "/Kavoro", dummy.pid()},
        [&] { events << "failure"; }, [&](const QString& step) { events << "step " + step; },
        [&](const QString& text) { events << "alert " + text; });
    ASSERT_EQ(events.size(), 3) << events.join(" | ").toStdString();
    EXPECT_EQ(events[0], QString::fromUtf8("step 即将重启应用..."));
    EXPECT_EQ(events[1], "failure");
    EXPECT_TRUE(events[2].startsWith(QString::fromUtf8("alert 当前应用不在应用程序包中: ")));
    EXPECT_FALSE(QFileInfo::exists(scene.scriptPath()));
    EXPECT_FALSE(QFileInfo::exists(scene.work)); // the verified bundle is of no use any more
}

TEST_F(RelaunchHandOverTest, RelaunchReportsABashThatCannotStart) {
    RelaunchScene scene;
    makeBundle(scene.oldApp, "v1", scene.marker);
    makeBundle(scene.newApp, "v2", scene.marker);
    handOver.setBashPath(scene.root.filePath("no-such-bash"));
    QStringList events;
    handOver.relaunch(
        scene.work, scene.newApp, scene.running(dummy.pid()), [&] { events << "failure"; }, {},
        [&](const QString& text) { events << "alert"; });
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{"failure", "alert"}));
    EXPECT_FALSE(QFileInfo::exists(scene.work));
    test::spin(700ms);
    EXPECT_EQ(terminationRequestedAt, -1);
}
