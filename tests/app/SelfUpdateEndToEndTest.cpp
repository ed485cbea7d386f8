/*
 * Takes a self-update from the offer to the restarted app, on signed copies of the built bundle
 * inside a temporary directory. The updater finds the offer, the prompt's button starts the
 * download, and the updater's hand-over callback passes the new bundle to RelaunchHandOver, which
 * has the old process ended. Small helpers copy and re-version a bundle and tell whether an app is
 * running, by its executable or by its instance socket. The environment is switched between the
 * two starts, so each app listens on its own socket and the test can tell them apart.
 */
#include "app/ContentView.h"
#include "platform/Bundle.h"
#include "platform/CodeSignature.h"
#include "services/RelaunchHandOver.h"
#include "services/UpdateCheckService.h"
#include "support/UiTestSupport.h"
#include "support/UpdateFixtures.h"
#include "utilities/BuildSettings.h"
#include "viewmodels/UpdatePromptViewModel.h"
#include "views/UpdatePromptView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

bool copyTree(const QString& from, const QString& to) {
    // cp does not create missing parent directories. The target itself must not exist yet: cp
    // would put the copy inside an existing directory, giving Kavoro.app/Kavoro.app. A cp that
    // cannot start or crashes yields a negative result, hence false.
    QDir().mkpath(QFileInfo(to).path());
    return QProcess::execute("/bin/cp", {"-a", from, to}) == 0;
}

// Gives a copy of the built bundle another version.
void setVersion(const QString& bundle, const QString& version, const QString& build) {
    QFile plist(bundle + "/Contents/Info.plist");
    // An ASSERT in a helper leaves only the helper. The failure is recorded, but the calling test
    // runs on.
    ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(plist.readAll());
    plist.close();
    const auto replaceValue = [&text](const QString& key, const QString& value) {
        const QString keyTag = "<key>" + key + "</key>";
        const qsizetype at = text.indexOf(keyTag);
        // The 8 is the length of the opening tag, so open is where the value starts. In
        // <key>CFBundleVersion</key><string>7</string> the key is at 0, the tag at 26, the value
        // from 34 to 35, and that one character is replaced.
        const qsizetype open = text.indexOf("<string>", at) + 8;
        const qsizetype close = text.indexOf("</string>", open);
        ASSERT_TRUE(at >= 0 && open > at && close > open) << key.toStdString();
        text.replace(open, close - open, value);
    };
    replaceValue("CFBundleShortVersionString", version);
    replaceValue("CFBundleVersion", build);
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plist.write(text.toUtf8());
}

// The processes whose executable is `path`.
QList<qint64> processesRunning(const QString& path) {
    QList<qint64> found;
    // The exe links in /proc hold resolved paths, so the path is resolved before comparing. For a
    // file that does not exist the result is empty.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Drops entries that are not process ids, such as self, and also process 1, since callers
        // send signals to what is returned.
        if (!ok || pid <= 1)
            continue;
        const QString exe = QFileInfo("/proc/" + entry + "/exe").symLinkTarget();
        // A link that cannot be read gives an empty string. Without the first test, an empty
        // target would match such processes.
        if (!target.isEmpty() && exe == target)
            found << pid;
    }
    return found;
}

bool instanceListening(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // A socket file left on disk is not enough: something has to accept the connection within 200
    // ms.
    return socket.waitForConnected(200);
}

} // namespace

// The whole update: the built app, signed, runs from a temporary install; the dev service
// offers a newer build signed by the same key; the update sheet's download button downloads,
// verifies and installs it; the installed app is then the new version, running, and no backup
// and no work directory are left.
//
// The sheet and the self-updater run in this test process on behalf of the installed app,
// whose process is the one the relaunch waits for and ends; everything after the button (the
// download, the checks, the script, the swap and the start of the new version) is the real
// road.
TEST(SelfUpdateEndToEnd, InstallsTheNewVersionAndStartsIt) {
    const QString built = QStringLiteral(KAVORO_APP_BUNDLE);
    ASSERT_TRUE(QFileInfo(built + "/Contents/MacOS/Kavoro").isExecutable()) << built.toStdString();
    TemporaryHome root;
    // A directory of its own, so that its listing at the end shows whatever the swap left beside
    // the app.
    const QString installed = root.filePath("Applications/Kavoro.app");
    const QString executable = installed + "/Contents/MacOS/Kavoro";
    const QString temporary = root.filePath("tmp");
    QDir().mkpath(temporary);
    const QByteArray key = makeSigningKey();

    ASSERT_TRUE(copyTree(built, installed));
    // The version is written before signing, because a change to Info.plist afterwards would no
    // longer match the signature. The other copy follows the same order, with the same key.
    setVersion(installed, "1.0.0", "100");
    signBundle(installed, key);
    const QString offered = root.filePath("offered/Kavoro.app");
    ASSERT_TRUE(copyTree(built, offered));
    setVersion(offered, "2.0.0", "200");
    signBundle(offered, key);
    const QString package = root.filePath("update.zip");
    zipDirectory(root.filePath("offered"), package);

    DevServiceProcess& service = DevServiceProcess::shared();
    service.offerUpdate({{"package_path", package}, {"version", "2.0.0"}, {"build_number", 200}});

    // The installed app, running. It asks no update service of its own here.
    QProcess oldApp;
    QProcessEnvironment oldEnv = QProcessEnvironment::systemEnvironment();
    oldEnv.insert("QT_QPA_PLATFORM", "offscreen");
    oldEnv.insert("KAVORO_INSTANCE_SOCKET", root.filePath("old.sock"));
    oldEnv.insert("KAVORO_UPDATE_ORIGIN", "http://127.0.0.1:9");
    oldApp.setProcessEnvironment(oldEnv);
    oldApp.setProgram(executable);
    oldApp.start();
    ASSERT_TRUE(oldApp.waitForStarted());
    // waitForStarted() says only that the process exists. An answering socket shows that the app
    // has come far enough to be replaced while running.
    ASSERT_TRUE(waitUntil([&] { return instanceListening(root.filePath("old.sock")); }, 30s));

    // What the relaunched app inherits: a single-instance socket of its own, and no offer.
    const QByteArray savedSocket = qgetenv("KAVORO_INSTANCE_SOCKET");
    const QByteArray savedOrigin = qgetenv("KAVORO_UPDATE_ORIGIN");
    // Set on the test process itself, since the new app inherits its environment from here. The
    // old app was started earlier with an environment of its own and is not affected.
    qputenv("KAVORO_INSTANCE_SOCKET", root.filePath("new.sock").toUtf8());
    qputenv("KAVORO_UPDATE_ORIGIN", "http://127.0.0.1:9");
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bool terminationRequested = false;
    RelaunchHandOver relaunch({[&] {
                                   terminationRequested = true;
                                   oldApp.terminate();
                               },
                               [] {}});
    QStringList alerts;
    UpdateCheckService::Environment env;
    env.updateOrigin = service.origin();
    env.productKey = BuildSettings::current().productKey;
    env.signingSecret = BuildSettings::current().signingSecret;
    env.cacheDirectory = root.filePath("cache");
    env.temporaryDirectory = temporary;
    env.runningBundlePath = installed;
    env.bundleVersion = Bundle(installed).objectForInfoDictionaryKey("CFBundleVersion");
    env.alert = [&](const QString& text) { alerts << text; };
    // The callback below needs the updater, but the updater is constructed from the environment
    // that holds the callback. Capturing this pointer by reference breaks the circle; it is filled
    // in before the first check starts.
    UpdateCheckService* updaterPointer = nullptr;
    env.handOver = [&](const QString& workDirectory, const QString& newBundle,
                       UpdateCheckService::FailureHandler onFailure,
                       UpdateCheckService::StepHandler onProgress) {
        // The process id is that of the installed app started above, not of this test, so the
        // relaunch waits for the right process.
        relaunch.relaunch(workDirectory, newBundle, {installed, executable, oldApp.processId()}, onFailure,
                          onProgress, [&](const QString& text) { updaterPointer->showUpdateError(text); });
    };
    UpdateCheckService updater(env);
    updaterPointer = &updater;

    std::optional<AppVersionInfo> found;
    // Kept apart from found, because an empty result is also an answer, namely that there is no
    // update.
    bool checked = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that lives past the co_await. A temporary would be gone when the coroutine resumes.
    auto check = [&]() -> QCoro::Task<void> {
        found = co_await updater.checkForUpdates();
        checked = true;
    };
    auto running = check();
    ASSERT_TRUE(waitUntil([&] { return checked; }));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, QStringLiteral("2.0.0"));

    UpdatePromptView* sheet = UpdatePromptView::present(*found, updater, nullptr);
    ASSERT_NE(sheet, nullptr);
    // The sheet may be deleted before the test ends; the guard lets the last lines delete it only
    // if it still exists.
    QPointer<UpdatePromptView> guard(sheet);
    sheet->findChild<QPushButton*>("downloadButton")->click();

    // An alert ends the wait as well, so a failed download is reported at once and does not use up
    // the 40 seconds. The details streamed after it are evaluated only on failure.
    ASSERT_TRUE(waitUntil([&] { return terminationRequested || !alerts.isEmpty(); }, 40s))
        << "downloading " << sheet->model()->state().isDownloading << ", installing "
        << sheet->model()->state().isInstalling << ", step "
        << sheet->model()->state().installStep.toStdString() << ", progress "
        << sheet->model()->state().downloadProgress << ", alert " << [&] {
               auto* box = sheet->findChild<QMessageBox*>("downloadFailedAlert");
               return box ? box->informativeText().toStdString() : std::string("none");
           }();
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(" | ").toStdString();
    // The old app is a child of this process, so its id stays taken until its exit is collected
    // here.
    ASSERT_TRUE(oldApp.waitForFinished(10000));
    // Only the relaunched app was given this socket path, so an answer on it cannot come from the
    // old one.
    ASSERT_TRUE(waitUntil([&] { return instanceListening(root.filePath("new.sock")); }, 60s));

    qputenv("KAVORO_INSTANCE_SOCKET", savedSocket);
    qputenv("KAVORO_UPDATE_ORIGIN", savedOrigin);

    const QList<qint64> newApps = processesRunning(executable);
    ASSERT_EQ(newApps.size(), 1);
    EXPECT_EQ(ContentView::versionText(Bundle(installed)), QStringLiteral("v2.0.0"));
    EXPECT_EQ(Bundle(installed).objectForInfoDictionaryKey("CFBundleVersion").toString(),
              QStringLiteral("200"));
    EXPECT_TRUE(CodeSignature::satisfiesRequirementOf(installed, offered));
    // Hidden entries are listed too, so a backup under a dotted name would also be noticed.
    EXPECT_EQ(
        QDir(root.filePath("Applications")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"Kavoro.app"});
    // Polled, because the work directory may still be there for a moment after the new app has
    // begun to answer.
    EXPECT_TRUE(waitUntil([&] {
        return QDir(temporary).entryList({"Kavoro_update_*"}, QDir::AllEntries | QDir::Hidden).isEmpty();
    }));

    for (qint64 pid : newApps)
        if (pid > 1)
            ::kill(pid_t(pid), SIGTERM);
    // The new app is not a QProcess of this test, so its end is watched through /proc, before the
    // temporary directory it runs from is removed.
    EXPECT_TRUE(waitUntil([&] { return processesRunning(executable).isEmpty(); }, 15s));
    if (guard)
        delete guard;
}
