// What the user saw stays what the store holds: after a run killed in the middle of an
// operation, and when the defaults cannot be written. Both run the real fault in a child
// process (this test program again, with one test selected): one that is killed, one in a
// mount namespace of its own whose defaults live on a full tmpfs.
#include "viewmodels/SoftwareListViewModel.h"

#include "support/SoftwareFields.h"

#include "support/TaskProbe.h"
#include "utilities/FireAndForget.h"
#include "viewmodels/SoftwareListHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

const char* const crashReportVariable = "KAVORO_TEST_CRASH_REPORT";
const char* const fullDiskVariable = "KAVORO_TEST_FULL_DISK";

SoftwareCatalogEntry slowEntry() {
    SoftwareCatalogEntry e = test::catalogEntry("slow");
    // Waits for the parent test, so no shell outlives it for long.
    e.installCommand =
        R"(touch "$HOME/began"; for i in {1..300}; do [ -f "$HOME/release" ] && exit 0; sleep 0.1; done)";
    e.detectCommand = R"(test -f "$HOME/installed" && echo found)";
    return e;
}

QProcess* startChild(const QString& test, const QProcessEnvironment& env, const QStringList& wrapper = {}) {
    auto* child = new QProcess;
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = wrapper;
    arguments << QCoreApplication::applicationFilePath()
              << QStringLiteral("--gtest_filter=SoftwareStatusPersistence.") + test;
    child->start(arguments.takeFirst(), arguments);
    return child;
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Only as the child of the next test: an install under way when the process is killed.
TEST(SoftwareStatusPersistence, ChildKilledDuringAnInstall) {
    const QString report = qEnvironmentVariable(crashReportVariable);
    if (report.isEmpty())
        GTEST_SKIP() << "runs as the child of ABusyStatusLeftByAKilledRunIsDecidedAgain";
    test::SoftwareListHarness h;
    const auto vm = h.make();
    h.load(*vm, {slowEntry()});
    fireAndForget(vm->install(h.item("slow")));
    ASSERT_TRUE(test::waitUntil([&] { return h.storedStatus("slow") == SoftwareStatus::installing; }));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((h.defaults->fileName() + '\n' + h.home.path() + '\n').toUtf8());
    file.close();
    test::spin(60s); // until killed
}

TEST(SoftwareStatusPersistence, ABusyStatusLeftByAKilledRunIsDecidedAgain) {
    QTemporaryDir scratch;
    const QString report = scratch.filePath("report");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(crashReportVariable, report);
    std::unique_ptr<QProcess> child(startChild("ChildKilledDuringAnInstall", env));
    ASSERT_TRUE(test::waitUntil([&] { return readAll(report).count('\n') == 2; }, 60s))
        << child->readAll().toStdString();
    child->kill();
    child->waitForFinished();
    const QStringList paths = readAll(report).split('\n');
    const QString settingsPath = paths[0], childHome = paths[1];
    // Ends the orphaned install shell, then what the killed run could not remove.
    QFile(childHome + "/release").open(QIODevice::WriteOnly);
    const auto cleanup = qScopeGuard([&] {
        QDir(QFileInfo(settingsPath).absolutePath()).removeRecursively();
        test::spin(300ms);
        QDir(childHome).removeRecursively();
    });

    // The next launch, on what the killed run left.
    test::SoftwareListHarness h;
    const QSettings left(settingsPath, QSettings::IniFormat);
    h.defaults->setValue("ai_software_status_v1", left.value("ai_software_status_v1"));
    ASSERT_EQ(h.storedStatus("slow"), SoftwareStatus::installing);
    const auto vm = h.make();
    QList<SoftwareStatus> seen;
    QObject::connect(h.library, &SoftwareLibrary::listReplaced, vm.get(), [&] {
        for (const AISoftwarePtr& item : vm->library().items())
            seen << item->status();
    });
    h.load(*vm, {slowEntry()});
    EXPECT_FALSE(seen.contains(SoftwareStatus::installing)) << "the page never shows it as busy";
    EXPECT_EQ(h.item("slow")->status(), SoftwareStatus::notInstalled);
    EXPECT_EQ(h.storedStatus("slow"), SoftwareStatus::notInstalled);
}

TEST(SoftwareStatusPersistence, BusyStatusesOfAnEarlierRunAreDecidedByDetection) {
    struct Case {
        SoftwareStatus stored;
        bool detected;
        SoftwareStatus expected;
    };
    const Case cases[] = {
        {SoftwareStatus::installing, false, SoftwareStatus::notInstalled},
        {SoftwareStatus::installing, true, SoftwareStatus::installed},
        {SoftwareStatus::uninstalling, true, SoftwareStatus::installed},
        {SoftwareStatus::uninstalling, false, SoftwareStatus::notInstalled},
        {SoftwareStatus::upgrading, true, SoftwareStatus::installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((rawValue(c.stored) + (c.detected ? " detected" : " not detected")).toStdString());
        test::SoftwareListHarness h;
        test::SoftwareFields f;
        f.id = "left";
        f.status = c.stored;
        f.version = "0.1";
        h.store.save(*test::makeSoftware(f));
        SoftwareCatalogEntry e = test::catalogEntry("left");
        e.detectCommand = c.detected ? "echo found" : "exit 1";
        const auto vm = h.make();
        h.load(*vm, {e});
        EXPECT_EQ(h.item("left")->status(), c.expected);
        EXPECT_EQ(h.storedStatus("left"), c.expected);
    }
}

// Only as the child of the next test, in a mount namespace of its own.
TEST(SoftwareStatusPersistence, ChildInstallsOnAFullDisk) {
    if (qEnvironmentVariable(fullDiskVariable).isEmpty())
        GTEST_SKIP() << "runs as the child of AnInstallThatCannotBeSavedSaysSo";
    test::SoftwareListHarness h;
    const QString dir = QFileInfo(h.defaults->fileName()).absolutePath();
    ASSERT_EQ(::mount("tmpfs", dir.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0);
    SoftwareCatalogEntry e = test::catalogEntry("tool");
    e.installCommand = R"(touch "$HOME/installed")";
    e.detectCommand = R"(test -f "$HOME/installed" && echo found)";
    const auto vm = h.make();
    h.load(*vm, {e});
    ASSERT_EQ(h.storedStatus("tool"), SoftwareStatus::notInstalled);
    ASSERT_FALSE(vm->errorMessage());

    // Fills the disk.
    QFile filler(dir + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    test::await(vm->install(h.item("tool")));
    // The install happened and counts; the page says that its status is not stored, once the
    // write has been tried.
    EXPECT_EQ(h.item("tool")->status(), SoftwareStatus::installed);
    ASSERT_TRUE(test::waitUntil([&] { return vm->errorMessage().has_value(); }));
    EXPECT_TRUE(vm->errorMessage()->startsWith("软件状态无法保存")) << vm->errorMessage()->toStdString();
    // The file, not a QSettings of this process: those share what is in memory.
    const QString onDisk = readAll(h.defaults->fileName());
    EXPECT_TRUE(onDisk.contains(R"(\"status\":\"not_installed\")")) << onDisk.toStdString();
}

TEST(SoftwareStatusPersistence, AnInstallThatCannotBeSavedSaysSo) {
    if (::geteuid() != 0 || QProcess::execute("unshare", {"--mount", "true"}) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(fullDiskVariable, "1");
    std::unique_ptr<QProcess> child(
        startChild("ChildInstallsOnAFullDisk", env, {"unshare", "--mount", "--propagation", "private"}));
    ASSERT_TRUE(child->waitForFinished(120000));
    const QString output = QString::fromUtf8(child->readAll());
    EXPECT_EQ(child->exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
