/*
 * Runs downloads through UpdateCheckService against a local service process and checks the stored
 * file, the result and the signals. The fixture prepares an Environment inside a temporary
 * directory, builds the service from it and works out where the package should land. A test sets
 * up an offer or a reply first, then calls download(), which waits for the completion and leaves
 * its count and the progress values in the fixture. declaredSize links the two steps:
 * offerPackage() sets it and download() passes it on as the file size. Tests that change env build
 * a new updater afterwards.
 */
#include "services/UpdateCheckService.h"
#include "support/DevServiceProcess.h"
#include "support/TestSupport.h"
#include "support/UpdateFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace kavoro {
namespace {

using test::DevServiceProcess;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UpdateDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        env.updateOrigin = service.origin();
        env.cacheDirectory = dir.filePath(QStringLiteral("cache"));
        env.temporaryDirectory = dir.path();
        updater = std::make_unique<UpdateCheckService>(env);
        // Worked out once from the cache directory set above. A test that later changes
        // env.cacheDirectory does not move target with it.
        target = UpdateCheckService::packageFilePath(env.cacheDirectory);
    }

    // Offers a package of `size` bytes through the dev service.
    QByteArray offerPackage(int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The i / 251 term shifts the pattern, which i * 7 alone would repeat after 256 bytes.
        // Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in eight bits, so lost or swapped
        // blocks change the content.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 251);
        QFile file(dir.filePath(QStringLiteral("offered.zip")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        service.offerUpdate({{"package_path", file.fileName()}});
        declaredSize = size;
        return bytes;
    }

    void placeOldPackage() {
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old package");
    }

    // Starts a download of `url` and waits for its completion.
    UpdateDownloadResult download(const QString& url,
                                  const std::function<void(UpdateDownload*)>& whileRunning = {}) {
        AppVersionInfo version;
        version.downloadURL = url;
        version.fileSize = declaredSize;
        completions = 0;
        progress.clear();
        std::optional<UpdateDownloadResult> result;
        handle = updater->downloadUpdate(
            version, [this](double f) { progress.append(f); },
            [&](const UpdateDownloadResult& r) {
                ++completions;
                result = r;
            });
        // A download refused at once hands back no object, and then there is nothing to act on
        // while it runs.
        if (whileRunning && handle)
            whileRunning(handle);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. After 20 seconds without a completion the caller gets a default result.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
        test::spin(std::chrono::milliseconds(50)); // no second completion follows
        return result.value_or(UpdateDownloadResult{});
    }

    QStringList leftovers() const {
        // Hidden files count too, so a partial file under a dotted name would be noticed. A
        // directory that does not exist gives an empty list.
        return QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    DevServiceProcess& service = DevServiceProcess::shared();
    // Members are destroyed in reverse order, so the updater declared below goes before the
    // directory it writes into is deleted.
    QTemporaryDir dir;
    UpdateCheckService::Environment env;
    std::unique_ptr<UpdateCheckService> updater;
    QString target;
    QPointer<UpdateDownload> handle;
    QList<double> progress;
    int completions = 0;
    // 1 MiB, for tests that neither call offerPackage() nor set a size of their own; the bodies
    // they serve are far smaller.
    qint64 declaredSize = 1 << 20; // the offer's "file_size"
};

TEST_F(UpdateDownloadTest, StoresThePackageWithProgress) {
    const QByteArray bytes = offerPackage(3 * 1024 * 1024 + 17);
    placeOldPackage();
    QSignalSpy downloading(updater.get(), &UpdateCheckService::isDownloadingChanged);
    const auto result = download(DevServiceProcess::packagePath());
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    EXPECT_EQ(*result.file, target);
    EXPECT_TRUE(target.endsWith(QStringLiteral("/cache/Kavoro/Updates/update.zip")));
    EXPECT_EQ(readAll(target), bytes);
    EXPECT_EQ(completions, 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_DOUBLE_EQ(updater->downloadProgress(), 1.0);
    ASSERT_EQ(downloading.size(), 2);
    EXPECT_TRUE(downloading.at(0).at(0).toBool());
    EXPECT_FALSE(downloading.at(1).at(0).toBool());
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("update.zip")});
    // The package request carries none of the signed headers.
    const auto requests = service.requests(DevServiceProcess::packagePath());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.first().headers.contains("x-signature"));
}

struct AddressCase {
    const char* name;
    std::function<QString(const QString& origin)> url;
};

class UpdateDownloadAddressTest : public UpdateDownloadTest,
                                  public testing::WithParamInterface<AddressCase> {};

TEST_P(UpdateDownloadAddressTest, FetchesThePackage) {
    SCOPED_TRACE(GetParam().name);
    const QByteArray bytes = offerPackage(1000);
    const QString origin = service.origin();
    // A full address is used as it is, whatever the update service origin.
    if (GetParam().url(origin).startsWith(QLatin1String("http"))) {
        // Names under .invalid do not resolve, so the download would fail if its address were
        // joined to this origin. The case builds its address from the service's real origin, read
        // above.
        env.updateOrigin = QStringLiteral("http://update.invalid");
        updater = std::make_unique<UpdateCheckService>(env);
    }
    const auto result = download(GetParam().url(origin));
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    EXPECT_EQ(readAll(target), bytes);
}

// The second case drops the leading slash with mid(1), so it has to be supplied when path and
// origin are joined. Test names may not hold spaces, hence Case0 to Case2; the readable name goes
// to SCOPED_TRACE.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateDownloadAddressTest,
    testing::Values(AddressCase{"relative", [](const QString&) { return DevServiceProcess::packagePath(); }},
                    AddressCase{"relative without leading slash",
                                [](const QString&) { return DevServiceProcess::packagePath().mid(1); }},
                    AddressCase{"full address",
                                [](const QString& o) { return o + DevServiceProcess::packagePath(); }}),
    [](const testing::TestParamInfo<AddressCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(UpdateDownloadTest, AnAddressThatCannotBeFormedFailsAtOnce) {
    env.updateOrigin = QStringLiteral("not an origin");
    updater = std::make_unique<UpdateCheckService>(env);
    QSignalSpy downloading(updater.get(), &UpdateCheckService::isDownloadingChanged);
    // Three ways to have no usable address: a path with an origin that is no URL, a scheme with no
    // host, and a word that starts with http yet is not a full address.
    for (const QString& url :
         {QStringLiteral("/x.zip"), QStringLiteral("http://"), QStringLiteral("httpx")}) {
        SCOPED_TRACE(url.toStdString());
        AppVersionInfo version;
        version.downloadURL = url;
        version.fileSize = 1000;
        std::optional<UpdateDownloadResult> result;
        // Called directly, not through download(), because the point is what has happened by the
        // time the call returns: no object, and a completion already delivered.
        const auto returned =
            updater->downloadUpdate(version, {}, [&](const UpdateDownloadResult& r) { result = r; });
        EXPECT_FALSE(returned);
        ASSERT_TRUE(result); // before downloadUpdate returned
        ASSERT_TRUE(result->updateError);
        EXPECT_EQ(*result->updateError, UpdateError::fileNotFound());
        EXPECT_EQ(result->errorText, QStringLiteral("更新文件不存在"));
    }
    EXPECT_EQ(downloading.size(), 0);
}

TEST_F(UpdateDownloadTest, AnErrorStatusFailsAndKeepsTheOldPackage) {
    placeOldPackage();
    service.offerUpdate({}); // nothing offered: the package path answers 404
    const auto result = download(DevServiceProcess::packagePath());
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.errorText, QStringLiteral("HTTP 404"));
    EXPECT_EQ(readAll(target), "old package");
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("update.zip")});
    EXPECT_FALSE(updater->isDownloading());
}

TEST_F(UpdateDownloadTest, CancellingEndsWithACancellationAndKeepsTheOldPackage) {
    placeOldPackage();
    // 200 bytes sent 50 ms apart take about 10 seconds, so the cancel after 300 ms falls in the
    // middle of the transfer.
    service.setReply({.path = QStringLiteral("/slow.zip"), .body = QByteArray(200, 'x'), .trickleMs = 50});
    bool reportedDuringCancel = false;
    const auto result = download(QStringLiteral("/slow.zip"), [&](UpdateDownload* d) {
        QTimer::singleShot(300, d, [&, d] {
            d->cancel();
            // Read straight after cancel() returns: a count still at 0 means the report comes
            // later, from the event loop.
            reportedDuringCancel = completions > 0;
        });
    });
    EXPECT_FALSE(reportedDuringCancel); // the caller gets back to idle before the report
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.errorText, QStringLiteral("已取消下载"));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(readAll(target), "old package");
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("update.zip")});
    EXPECT_FALSE(updater->isDownloading());
    EXPECT_FALSE(handle); // the handle goes away once the completion is delivered
}

TEST_F(UpdateDownloadTest, AStalledTransferEndsAfterTheIdleLimit) {
    env.downloadIdleLimit = std::chrono::milliseconds(400);
    updater = std::make_unique<UpdateCheckService>(env);
    // The reply is held back for 5 seconds, far past the 400 ms limit but within the 20 seconds
    // download() waits. Without the limit the download would succeed, and the test would fail on
    // the next check rather than by running out of time.
    service.setReply({.path = QStringLiteral("/stalled.zip"), .body = "never", .delayMs = 5000});
    const auto result = download(QStringLiteral("/stalled.zip"));
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.errorText.startsWith(QStringLiteral("下载超时"))) << result.errorText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(UpdateDownloadTest, ASlowButMovingTransferIsNotCutOff) {
    // 30 bytes 60 ms apart: well past the idle limit in all, never idle that long.
    env.downloadIdleLimit = std::chrono::milliseconds(500);
    updater = std::make_unique<UpdateCheckService>(env);
    // 30 gaps of 60 ms make about 1.8 seconds against a limit of 500 ms, so the transfer survives
    // only if arriving data restarts the limit.
    service.setReply({.path = QStringLiteral("/slow.zip"), .body = QByteArray(30, 'y'), .trickleMs = 60});
    const auto result = download(QStringLiteral("/slow.zip"));
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    EXPECT_EQ(readAll(target), QByteArray(30, 'y'));
    // Sent without a content length: no fraction can be known.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(updater->downloadProgress(), 0.0);
}

TEST_F(UpdateDownloadTest, ACachesDirectoryThatCannotBeMadeFailsTheDownload) {
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.cacheDirectory = blocker.fileName(); // a file where the directory would go
    updater = std::make_unique<UpdateCheckService>(env);
    offerPackage(100);
    const auto result = download(DevServiceProcess::packagePath());
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(updater->isDownloading());
}

TEST_F(UpdateDownloadTest, TwoDownloadsAtOnceEachComplete) {
    const QByteArray bytes = offerPackage(512 * 1024);
    AppVersionInfo version;
    version.downloadURL = DevServiceProcess::packagePath();
    version.fileSize = bytes.size();
    // download() waits for its completion, so the two overlapping downloads are started directly.
    // Both write to the same target, and neither may spoil the other's data or leave a file
    // behind.
    QList<UpdateDownloadResult> results;
    for (int i = 0; i < 2; ++i)
        updater->downloadUpdate(version, {}, [&](const UpdateDownloadResult& r) { results.append(r); });
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == 2; }));
    test::spin(std::chrono::milliseconds(50));
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].succeeded() && results[1].succeeded());
    EXPECT_EQ(readAll(target), bytes);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("update.zip")});
    EXPECT_FALSE(updater->isDownloading());
}

TEST_F(UpdateDownloadTest, AnUnreachableServerFails) {
    QTcpServer closed;
    // Port 0 lets the system pick a free port. After close() nothing listens on it, so the
    // connection is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/x.zip").arg(closed.serverPort());
    closed.close();
    const auto result = download(url);
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_EQ(completions, 1);
}

// The declared size must be usable before anything is asked for.
TEST_F(UpdateDownloadTest, AnUnusableDeclaredSizeIsRefusedAtOnce) {
    offerPackage(1000);
    QSignalSpy downloading(updater.get(), &UpdateCheckService::isDownloadingChanged);
    // Zero, a negative value and one byte above the upper limit. The package itself is fine, so
    // the declared size is the reason for the refusal.
    for (const qint64 size : {qint64(0), qint64(-5), UpdateDownload::maximumPackageSize + 1}) {
        SCOPED_TRACE(size);
        AppVersionInfo version;
        version.downloadURL = DevServiceProcess::packagePath();
        version.fileSize = size;
        std::optional<UpdateDownloadResult> result;
        const auto returned =
            updater->downloadUpdate(version, {}, [&](const UpdateDownloadResult& r) { result = r; });
        EXPECT_FALSE(returned);
        ASSERT_TRUE(result); // before downloadUpdate returned
        EXPECT_FALSE(result->succeeded());
        EXPECT_FALSE(result->errorText.isEmpty());
    }
    EXPECT_EQ(downloading.size(), 0);
    EXPECT_TRUE(service.requests(DevServiceProcess::packagePath()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(target).absolutePath()));
}

// A sparse file of `size` bytes: served whole, it takes no room on the disk.
QString sparseFile(const QString& path, qint64 size) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

struct OversizeCase {
    const char* name;
    bool lengthSent; // the reply states its length
};

class UpdateDownloadOversizeTest : public UpdateDownloadTest,
                                   public testing::WithParamInterface<OversizeCase> {
protected:
    // Runs in the test process, so what it sends is included in the process's write count; served
    // keeps that amount so it can be taken off.
    QTcpServer unsized;
    qint64 served = 0;
};

// An offer of 24 MB that serves 2 GiB stops once the body passes 24 MB, and nothing of it stays.
TEST_P(UpdateDownloadOversizeTest, StopsPastTheDeclaredSizeAndKeepsNothing) {
    SCOPED_TRACE(GetParam().name);
    declaredSize = 24 * 1000 * 1000;
    QString url = DevServiceProcess::packagePath();
    if (GetParam().lengthSent) {
        service.offerUpdate(
            {{"package_path", sparseFile(dir.filePath(QStringLiteral("huge.zip")), qint64(2) << 30)},
             {"file_hash", QString(64, QLatin1Char('0'))},
             {"file_size", declaredSize}});
    } else {
        // A reply that ends when the connection closes: 64 MB, 1 MB at a time, no length sent.
        unsized.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&unsized, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = unsized.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 n) { served += n; });
            // Shared, because the two connections below each hold a copy of the lambda and must
            // count the same blocks.
            auto sent = std::make_shared<int>(0);
            const auto more = [socket, sent] {
                // Adds nothing while more than 1 MiB is still unsent, which keeps the queue at
                // about 2 MiB instead of the whole body, and stops once the client has gone.
                if (socket->bytesToWrite() > (1 << 20) || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (*sent == 0)
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n");
                // Blocks 1 to 64 are sent and the 65th call closes the connection, which is how
                // the client learns that the body has ended. The 24,000,000 declared bytes are
                // passed within block 23, long before that.
                if (++*sent > 64) {
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(QByteArray(1 << 20, 'z'));
            };
            // The arriving request sends the header and the first block; from then on each drained
            // write asks for the next.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, more);
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        url = QStringLiteral("http://127.0.0.1:%1/unsized.zip").arg(unsized.serverPort());
    }
    // The counter covers the whole process, so the difference is taken around the download. The
    // bound below leaves room for one read buffer beyond the declared size.
    const qint64 writtenBefore = test::bytesWritten();
    QElapsedTimer timer;
    timer.start();
    const auto result = download(url);
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("超过了更新包声明的大小")))
        << result.errorText.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
    // What this process wrote, less what its own server sent.
    EXPECT_LE(test::bytesWritten() - writtenBefore - served, declaredSize + UpdateDownload::readBufferSize);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_EQ(test::bytesBelow(env.cacheDirectory), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateDownloadOversizeTest,
                         testing::Values(OversizeCase{"length sent", true}, OversizeCase{"no length", false}),
                         [](const testing::TestParamInfo<OversizeCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// The package goes to the disk as it arrives: a 1 GiB package raises the peak memory by far
// less than its size.
TEST_F(UpdateDownloadTest, ALargePackageIsStreamedWithBoundedMemory) {
    const qint64 size = qint64(1) << 30;
    declaredSize = size;
    service.offerUpdate({{"package_path", sparseFile(dir.filePath(QStringLiteral("large.zip")), size)},
                         {"file_hash", QString(64, QLatin1Char('0'))}});
    // The peak is reset first, or a higher one from an earlier test would hide what this download
    // adds.
    test::resetPeakMemory();
    const qint64 before = test::peakMemory();
    const auto result = download(DevServiceProcess::packagePath());
    const qint64 peak = test::peakMemory();
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    EXPECT_EQ(QFileInfo(target).size(), size);
    QFile::remove(target);
    // Growth must stay below 104,857,600 bytes, under a tenth of the package, and the peak itself
    // below 200 MiB.
    EXPECT_LT(peak - before, 100 << 20)
        << "peak " << peak / (1 << 20) << " MiB, before " << before / (1 << 20) << " MiB";
    EXPECT_LT(peak, 200 << 20);
}

} // namespace
} // namespace kavoro
