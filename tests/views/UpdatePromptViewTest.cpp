/*
 * Drives the update sheet by its buttons and keys on a real UpdateCheckService and checks what it
 * shows, from the offer through download and installation to failure or relaunch. The package
 * comes over HTTP from the dev service, or from a slow loopback server where progress must be
 * seen. Failures come out in two places: the updater's presenter, recorded in the fixture's alert
 * list, and the sheet's own box for a failed download. Tests that download prepare the reply or
 * server first, then build the sheet, click and wait; short-lived footer states are caught from
 * the model's stateChanged signal.
 */
#include "views/UpdatePromptView.h"

#include "services/RelaunchHandOver.h"
#include "services/UpdateCheckService.h"
#include "support/UiTestSupport.h"
#include "support/UpdateFixtures.h"
#include "utilities/DisplayText.h"
#include "viewmodels/UpdatePromptViewModel.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The hash "00" matches no package, so an installation of this offer fails at the hash check
// unless a test clears it. Build 210 is above the fixture's running build 100, the relative
// address is resolved against the service's origin, and the notes carry markup to show that it is
// not interpreted.
AppVersionInfo offer(bool mandatory = false) {
    AppVersionInfo version;
    version.version = QStringLiteral("2.1.0");
    version.buildNumber = 210;
    version.releaseNotes = QStringLiteral("修复若干问题\n<b>不是粗体</b> & <a href=\"x\">链接</a>");
    version.downloadURL = QStringLiteral("/packages/update.zip");
    version.fileSize = 52'400'000;
    version.fileHash = QStringLiteral("00");
    version.isMandatory = mandatory;
    return version;
}

// A loopback HTTP server that sends one package with its length, in `pieces` parts 80 ms
// apart, so a download is seen in between (Qt reports progress at most every few ms).
class SlowPackageServer : public QTcpServer {
public:
    SlowPackageServer(QByteArray body, int pieces) : m_body(std::move(body)), m_pieces(pieces) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    // The mark keeps later data on the same connection from starting a second
                    // reply.
                    socket->setProperty("answered", true);
                    ++requests;
                    // The length up front is what lets the client turn received bytes into a
                    // share.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n");
                    send(socket, 0);
                });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/update.zip").arg(serverPort()); }
    int requests = 0;

private:
    // Sends one part and schedules the next. The client may hang up between two parts: if the
    // socket is gone, the guarded pointer ends the chain, and the timer, bound to the socket, is
    // dropped with it.
    void send(QPointer<QTcpSocket> socket, int piece) {
        if (!socket)
            return;
        // The division rounds down, so the last part takes all that is left: 10 bytes in 3 parts
        // go out as 3, 3 and 4. The number of parts must be at least 1.
        const qsizetype size = m_body.size() / m_pieces;
        socket->write(m_body.mid(piece * size, piece == m_pieces - 1 ? -1 : size));
        if (piece == m_pieces - 1) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(80, socket, [this, socket, piece] { send(socket, piece + 1); });
    }
    QByteArray m_body;
    int m_pieces;
};

// What the footer shows at one moment.
struct FooterShot {
    UpdatePromptContent::Footer footer;
    QString text;
};

// The self-updater pointed at the dev service, with its package in a temporary cache and its
// alerts recorded instead of shown.
class UpdatePromptViewTest : public testing::Test {
protected:
    DevServiceProcess& service = DevServiceProcess::shared();
    TemporaryHome cache;
    QStringList alerts;
    // Declared last, so it is destroyed first, while the alert list and the cache directory it
    // uses still exist.
    std::unique_ptr<UpdateCheckService> updater;

    void SetUp() override {
        UpdateCheckService::Environment env;
        env.updateOrigin = service.origin();
        env.productKey = QStringLiteral("0123456789abcdef0123456789abcdef");
        env.signingSecret = QByteArray(64, 'a');
        env.cacheDirectory = cache.filePath("caches");
        env.temporaryDirectory = cache.filePath("tmp");
        // No bundle is created at this path; the tests on this environment end before one would be
        // replaced.
        env.runningBundlePath = cache.filePath("Kavoro.app");
        env.bundleVersion = QStringLiteral("100");
        env.alert = [this](const QString& text) { alerts << text; };
        QDir().mkpath(env.temporaryDirectory);
        updater = std::make_unique<UpdateCheckService>(env);
    }

    static QStackedWidget* footer(UpdatePromptView& sheet) {
        return sheet.findChild<QStackedWidget*>("updateFooter");
    }
    static QString text(UpdatePromptView& sheet, const char* name) {
        auto* label = sheet.findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QPushButton* button(UpdatePromptView& sheet, const char* name) {
        return sheet.findChild<QPushButton*>(name);
    }
    // Null until an alert is on screen, so tests can poll it; a closed box that still hangs on the
    // sheet is passed over.
    static QMessageBox* downloadAlert(UpdatePromptView& sheet) {
        for (auto* box : sheet.findChildren<QMessageBox*>("downloadFailedAlert"))
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // Records what the footer shows at every change of the sheet's state.
    static std::shared_ptr<QList<FooterShot>> record(UpdatePromptView& sheet) {
        auto shots = std::make_shared<QList<FooterShot>>();
        QObject::connect(sheet.model(), &UpdatePromptViewModel::stateChanged, &sheet, [&sheet, shots] {
            // The shot is taken from the widgets, not from the model, so it holds what a user
            // would have seen. The stack's page index is the Footer value.
            const auto which = UpdatePromptContent::Footer(footer(sheet)->currentIndex());
            const char* name = which == UpdatePromptContent::Footer::downloading  ? "downloadProgressText"
                               : which == UpdatePromptContent::Footer::installing ? "installStepText"
                                                                                  : "downloadButton";
            // The idle page is recorded by the text of its download button, which text() would not
            // find, as it looks for labels.
            shots->append({which, which == UpdatePromptContent::Footer::idle ? button(sheet, name)->text()
                                                                             : text(sheet, name)});
        });
        return shots;
    }
    // A fixed pattern (0, 31, 62 and so on up to 248, then 28) gives the same bytes in each run.
    // It is no zip archive, so it can be downloaded but not installed.
    QByteArray package(qsizetype size) const {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 31 % 251);
        return bytes;
    }
};

TEST_F(UpdatePromptViewTest, ShowsTheOfferAsPlainText) {
    for (bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        UpdatePromptView sheet(offer(mandatory), *updater);
        sheet.show();
        EXPECT_EQ(sheet.size(), QSize(500, 500));
        EXPECT_EQ(text(sheet, "updateTitle"), QStringLiteral("发现新版本"));
        EXPECT_EQ(text(sheet, "versionText"), QStringLiteral("2.1.0"));
        EXPECT_EQ(text(sheet, "buildNumberText"), QStringLiteral("构建号: 210"));
        auto* notes = sheet.findChild<QLabel*>("releaseNotesText");
        EXPECT_EQ(notes->text(), offer().releaseNotes);
        // QLabel::text() returns the source even when the label renders it as rich text, so it
        // takes the format to prove that the tags are shown literally.
        EXPECT_EQ(notes->textFormat(), Qt::PlainText);
        EXPECT_EQ(text(sheet, "fileSizeText"), QStringLiteral("52.4 MB"));
        // The badge does not even exist for an optional offer, while the later button exists in
        // both cases and is merely hidden for a mandatory one.
        EXPECT_EQ(sheet.findChild<QWidget*>("mandatoryBadge") != nullptr, mandatory);
        EXPECT_EQ(button(sheet, "laterButton")->isVisible(), !mandatory);
        EXPECT_EQ(footer(sheet)->currentIndex(), int(UpdatePromptContent::Footer::idle));
        EXPECT_TRUE(button(sheet, "downloadButton")->isVisible());
        EXPECT_FALSE(button(sheet, "downloadButton")->isDefault());
        // The safe choice has focus where there is one.
        EXPECT_EQ(sheet.focusWidget(), button(sheet, mandatory ? "downloadButton" : "laterButton"));
        spin(100ms);
        sheet.grab().save(screenshotPath(mandatory ? "update-sheet-mandatory.png" : "update-sheet.png"));
    }
}

TEST_F(UpdatePromptViewTest, EmptyNotesAndZeroSize) {
    AppVersionInfo version = offer();
    version.releaseNotes.clear();
    version.fileSize = 0;
    UpdatePromptView sheet(version, *updater);
    EXPECT_EQ(text(sheet, "releaseNotesText"), QString());
    // The wording for zero bytes depends on the locale, so the expected text is built by the same
    // locale instead of written out.
    EXPECT_EQ(text(sheet, "fileSizeText"), QLocale().formattedDataSize(0, 1, QLocale::DataSizeSIFormat));
}

// The offer comes from the update service: megabytes of notes or version show bounded, and
// the sheet opens without a stall.
TEST_F(UpdatePromptViewTest, AHostileOfferShowsBoundedWithoutAStall) {
    AppVersionInfo version = offer();
    version.version = QString(1000000, QLatin1Char('9'));
    // The line has 7 characters, so 16777216 / 7 gives 2396745 repeats, or 16777215 characters.
    version.releaseNotes = QStringLiteral("修复若干问题\n").repeated(16 * 1024 * 1024 / 7);
    // Started after the huge texts are built, so that the sheet's own work is timed and not
    // theirs.
    QElapsedTimer timer;
    timer.start();
    UpdatePromptView sheet(version, *updater);
    sheet.show();
    // Forces the layout and painting that would otherwise wait for the event loop, so that they
    // count in the time.
    sheet.grab();
    EXPECT_LT(timer.elapsed(), 1500);
    const QString notes = text(sheet, "releaseNotesText");
    EXPECT_LE(notes.size(), DisplayText::documentLimit);
    EXPECT_TRUE(notes.startsWith(QStringLiteral("修复若干问题\n修复")));
    EXPECT_TRUE(notes.endsWith(DisplayText::ellipsis));
    EXPECT_LE(text(sheet, "versionText").size(), DisplayText::lineLimit);
    EXPECT_LE(sheet.findChild<QLabel*>("releaseNotesText")->accessibleDescription().size(),
              DisplayText::documentLimit);
}

TEST_F(UpdatePromptViewTest, EscapeClosesOnlyWhatMayWait) {
    {
        UpdatePromptView sheet(offer(false), *updater);
        sheet.show();
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(sheet.isVisible());
    }
    {
        UpdatePromptView sheet(offer(true), *updater);
        sheet.show();
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        // close() returns false when the sheet refuses, which also covers the window's own close
        // button.
        EXPECT_FALSE(sheet.close());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(sheet.isVisible());
    }
    {
        UpdatePromptView sheet(offer(false), *updater);
        sheet.show();
        QSignalSpy finished(&sheet, &QDialog::finished);
        button(sheet, "laterButton")->click();
        EXPECT_EQ(finished.count(), 1);
    }
    // Enter takes the safe default: it closes an optional offer and starts nothing.
    for (bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        UpdatePromptView sheet(offer(mandatory), *updater);
        sheet.show();
        QSignalSpy finished(&sheet, &QDialog::finished);
        // Return goes to the dialog itself, which presses its default button; the download button
        // is none, so a mandatory offer stays open with no download started.
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_EQ(finished.count(), mandatory ? 0 : 1);
        EXPECT_FALSE(sheet.model()->state().isDownloading);
    }
}

// The whole road against the dev service: the download with progress, the installation with
// its steps, its failure (the package does not match its hash) back to idle before the alert,
// and a second attempt that downloads anew.
TEST_F(UpdatePromptViewTest, DownloadsWithProgressThenInstallsAndFailsBackToIdle) {
    // 409600 bytes in 8 parts are 51200 each, or 12.5 % a step, with seven pauses of 80 ms: some
    // 560 ms in which a share between 0 and 100 can be seen.
    SlowPackageServer server(package(400 * 1024), 8);
    AppVersionInfo version = offer();
    version.downloadURL = server.url();

    UpdatePromptView sheet(version, *updater);
    sheet.show();
    auto shots = record(sheet);
    // The failure returns the sheet to idle before the alert is shown.
    int footerAtAlert = -1;
    // Replaces the presenter from SetUp, so it has to fill the alert list itself; the waits below
    // end on it.
    updater->setAlertPresenter([&](const QString& text) {
        footerAtAlert = footer(sheet)->currentIndex();
        alerts << text;
    });
    QTest::mouseClick(button(sheet, "downloadButton"), Qt::LeftButton);
    // At once: the download view, without "稍后提醒".
    EXPECT_EQ(footer(sheet)->currentIndex(), int(UpdatePromptContent::Footer::downloading));
    EXPECT_FALSE(button(sheet, "laterButton")->isVisible());
    EXPECT_EQ(text(sheet, "downloadProgressText"), QStringLiteral("下载中... 0%"));
    EXPECT_FALSE(sheet.close());
    spin(1ms);
    sheet.grab().save(screenshotPath("update-sheet-downloading.png"));

    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 30s));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("更新包哈希验证失败，文件可能已损坏")});
    EXPECT_EQ(footerAtAlert, int(UpdatePromptContent::Footer::idle));
    EXPECT_EQ(footer(sheet)->currentIndex(), int(UpdatePromptContent::Footer::idle));
    EXPECT_TRUE(button(sheet, "laterButton")->isVisible());

    // Downloading: 0% first, some share in between, then the installing view with the
    // restart hint before its first step, the integrity step, and idle again.
    QStringList texts;
    for (const FooterShot& shot : *shots)
        texts << shot.text;
    SCOPED_TRACE(texts.join(" | ").toStdString());
    // One shot each for the start, a share in between, the installation and the return to idle is
    // the least that can pass. The check also guards first() and last(), which need a list that is
    // not empty.
    ASSERT_GE(shots->size(), 4);
    EXPECT_EQ(shots->first().text, QStringLiteral("下载中... 0%"));
    const bool between = std::any_of(shots->begin(), shots->end(), [](const FooterShot& s) {
        return s.footer == UpdatePromptContent::Footer::downloading &&
               s.text != QStringLiteral("下载中... 0%") && s.text != QStringLiteral("下载中... 100%");
    });
    EXPECT_TRUE(between);
    const auto installing = std::find_if(shots->begin(), shots->end(), [](const FooterShot& s) {
        return s.footer == UpdatePromptContent::Footer::installing;
    });
    ASSERT_NE(installing, shots->end());
    EXPECT_EQ(installing->text, QStringLiteral("安装完成后应用将自动重启"));
    EXPECT_TRUE(std::any_of(installing, shots->end(), [](const FooterShot& s) {
        return s.footer == UpdatePromptContent::Footer::installing &&
               s.text == QStringLiteral("正在验证安装包完整性...");
    }));
    EXPECT_EQ(shots->last().footer, UpdatePromptContent::Footer::idle);
    EXPECT_EQ(server.requests, 1);

    // A new attempt fetches the package again.
    shots->clear();
    alerts.clear();
    button(sheet, "downloadButton")->click();
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 30s));
    // The count of 2 shows that the package that failed was not reused from the cache.
    EXPECT_EQ(server.requests, 2);
}

TEST_F(UpdatePromptViewTest, InstallingShowsTheStepsAndNoWayOut) {
    DevServiceProcess::Reply reply;
    reply.path = QStringLiteral("/packages/update.zip");
    reply.body = package(64 * 1024);
    service.setReply(reply);
    UpdatePromptView sheet(offer(), *updater);
    sheet.show();
    bool grabbed = false;
    // The installation may begin and fail within one turn of a wait, so its view is checked inside
    // the signal. The flag limits this to the first installing state, and the check at the end
    // proves that it came.
    QObject::connect(sheet.model(), &UpdatePromptViewModel::stateChanged, &sheet, [&] {
        if (grabbed || !sheet.model()->state().isInstalling)
            return;
        grabbed = true;
        EXPECT_FALSE(button(sheet, "laterButton")->isVisible());
        EXPECT_FALSE(sheet.close());
        sheet.grab().save(screenshotPath("update-sheet-installing.png"));
    });
    button(sheet, "downloadButton")->click();
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 30s));
    EXPECT_TRUE(grabbed);
}

// After a verified installation the relaunch ends the application through its normal path
// while the sheet still shows the installation: the event loop must end at once, not wait for
// the forced exit.
TEST_F(UpdatePromptViewTest, TheRelaunchQuitEndsTheApplicationWhileTheSheetIsInstalling) {
    // One key signs both the running and the offered bundle, so the offered one passes as an
    // update from the same source.
    const QByteArray key = makeSigningKey();
    UpdateCheckService::Environment env;
    env.updateOrigin = service.origin();
    env.cacheDirectory = cache.filePath("caches");
    env.temporaryDirectory = cache.filePath("tmp");
    env.runningBundlePath = makeBundle(cache.filePath("Applications"));
    signBundle(env.runningBundlePath, key);
    // The offered build (210), newer than the running one.
    signBundle(makeBundle(cache.filePath("offered"),
                          {.version = QStringLiteral("2.1.0"), .build = QStringLiteral("210")}),
               key);
    const QString zip = cache.filePath("offered.zip");
    zipDirectory(cache.filePath("offered"), zip);
    bool handedOver = false;
    // Stands in for the real hand-over: it swaps no bundle and starts no new process, but asks for
    // termination through the application's own path.
    env.handOver = [&](const QString&, const QString&, UpdateCheckService::FailureHandler,
                       UpdateCheckService::StepHandler) {
        handedOver = true;
        RelaunchHandOver::applicationTermination().requestTermination();
    };
    env.alert = [this](const QString& text) { alerts << text; };
    updater = std::make_unique<UpdateCheckService>(env);
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    DevServiceProcess::Reply reply;
    reply.path = QStringLiteral("/packages/update.zip");
    reply.body = file.readAll();
    service.setReply(reply);
    AppVersionInfo version = offer();
    // With the hash "00" the installation would end at the hash check; an empty one lets it go on
    // to the hand-over.
    version.fileHash.clear();
    version.fileSize = reply.body.size();

    UpdatePromptView sheet(version, *updater);
    sheet.show();
    // Queued, so that the click happens inside exec() and there is a running loop to quit.
    QTimer::singleShot(0, &sheet, [&] { button(sheet, "downloadButton")->click(); });
    // The exit code 7 tells this way out from a real quit, which gives 0.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(7); }); // the quit was dropped
    EXPECT_EQ(QApplication::exec(), 0);
    ASSERT_TRUE(handedOver) << alerts.join(" | ").toStdString();
    EXPECT_TRUE(sheet.model()->state().isInstalling);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(" | ").toStdString();
}

TEST_F(UpdatePromptViewTest, CancelReturnsToIdleAtOnceThenReportsTheFailure) {
    DevServiceProcess::Reply reply;
    reply.path = QStringLiteral("/packages/update.zip");
    reply.body = package(2000);
    // Slows the reply so that the 2000 bytes are still on their way when the test cancels.
    reply.trickleMs = 20;
    service.setReply(reply);
    UpdatePromptView sheet(offer(), *updater);
    sheet.show();
    button(sheet, "downloadButton")->click();
    // The request must have reached the service before the cancel, or a download that had not
    // begun would be tested.
    ASSERT_TRUE(waitUntil([&] { return !service.requests("/packages/update.zip").isEmpty(); }));
    spin(200ms);
    ASSERT_EQ(footer(sheet)->currentIndex(), int(UpdatePromptContent::Footer::downloading));
    auto* cancel = button(sheet, "cancelDownloadButton");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Space);
    // Read with no event loop in between: the sheet must not wait for the network to confirm the
    // cancel.
    EXPECT_EQ(footer(sheet)->currentIndex(), int(UpdatePromptContent::Footer::idle));
    EXPECT_EQ(sheet.model()->state().downloadProgress, 0);
    // Focus moves to the control that is there now.
    EXPECT_EQ(QApplication::focusWidget(), button(sheet, "downloadButton"));
    ASSERT_TRUE(waitUntil([&] { return downloadAlert(sheet) != nullptr; }));
    QMessageBox* alert = downloadAlert(sheet);
    EXPECT_EQ(alert->text(), QStringLiteral("下载失败"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("已取消下载"));
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    alert->grab().save(screenshotPath("update-download-failed.png"));
    alert->button(QMessageBox::Ok)->click();
    // The sheet reported the failure itself; the updater's presenter must not repeat it.
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(UpdatePromptViewTest, UnusableAddressFailsAtOnceAndStaysIdle) {
    AppVersionInfo version = offer();
    // The bracket of the IPv6 address is left open, so this cannot be parsed as a URL.
    version.downloadURL = QStringLiteral("http://[::1");
    UpdatePromptView sheet(version, *updater);
    sheet.show();
    button(sheet, "downloadButton")->click();
    EXPECT_EQ(footer(sheet)->currentIndex(), int(UpdatePromptContent::Footer::idle));
    ASSERT_TRUE(waitUntil([&] { return downloadAlert(sheet) != nullptr; }));
    EXPECT_EQ(downloadAlert(sheet)->informativeText(), QStringLiteral("更新文件不存在"));
}

TEST_F(UpdatePromptViewTest, FailureTextIsShownAsPlainText) {
    UpdatePromptView sheet(offer(), *updater);
    sheet.show();
    emit sheet.model()->downloadFailed(QStringLiteral("<b>HTTP</b> 500"));
    ASSERT_TRUE(waitUntil([&] { return downloadAlert(sheet) != nullptr; }));
    // This is Qt's internal name for the label with the informative text; should it change, the
    // assertion stops the test before the pointer is used.
    auto* informative = downloadAlert(sheet)->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("<b>HTTP</b> 500"));
}

// Every control is reachable by name; the glyphs beside the texts are no controls.
TEST_F(UpdatePromptViewTest, ScreenReadersSeeTextsNotGlyphs) {
    UpdatePromptView sheet(offer(true), *updater);
    sheet.show();
    for (const char* name : {"downloadButton", "laterButton"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button(sheet, name));
        ASSERT_NE(access, nullptr);
        EXPECT_FALSE(access->text(QAccessible::Name).isEmpty());
    }
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
        const QString name = access->text(QAccessible::Name);
        // Icon fonts keep their glyphs in the private use area, which a screen reader cannot
        // pronounce.
        for (QChar c : name)
            EXPECT_FALSE(c.category() == QChar::Other_PrivateUse) << label->objectName().toStdString();
    }
    auto* bar = sheet.findChild<QProgressBar*>("downloadProgressBar");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name),
              QStringLiteral("下载进度"));
}

} // namespace
