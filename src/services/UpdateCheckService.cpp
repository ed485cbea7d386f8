/*
 * Finds, fetches and installs newer builds in three separate calls: a signed query that gives an
 * offer, a download to one fixed file, and an installation that ends in a hand-over. The caller
 * carries the data from one call to the next: the offer, then the package path with its expected
 * hash and build number. Addresses, paths, keys and the hand-over itself come from `m_env`. The
 * setters at the end keep the observable state and signal only changes. Work that finishes later
 * checks a QPointer first, since the service may be gone by then.
 */
#include "services/UpdateCheckService.h"

#include "models/BuildNumber.h"
#include "models/VersionCheckResponse.h"
#include "platform/Bundle.h"
#include "platform/DiskImage.h"
#include "services/RelaunchHandOver.h"
#include "services/RunningApp.h"
#include "services/UpdateInstaller.h"
#include "utilities/BuildSettings.h"
#include "utilities/Console.h"
#include "utilities/FireAndForget.h"
#include "utilities/MainQueue.h"
#include "utilities/ReplyWaiter.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace kavoro {

namespace {

std::optional<QUrl> webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace

UpdateCheckService::UpdateCheckService(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_network(new QNetworkAccessManager(this)) {
    // Empty parts are filled in once here, so later code calls `clock` without testing it.
    // `handOver` and `alert` may stay empty and are tested where they are used.
    if (!m_env.diskImage)
        m_env.diskImage = DiskImage::platformDefault();
    if (!m_env.clock)
        m_env.clock = [] { return QDateTime::currentSecsSinceEpoch(); };
}

UpdateCheckService::~UpdateCheckService() = default;

UpdateCheckService& UpdateCheckService::shared() {
    static UpdateCheckService* instance = [] {
        const BuildSettings& settings = BuildSettings::current();
        Environment env;
        env.updateOrigin = settings.updateOrigin;
        env.productKey = settings.productKey;
        env.signingSecret = settings.signingSecret;
        env.cacheDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (env.cacheDirectory.isEmpty())
            env.cacheDirectory = QDir::tempPath();
        env.temporaryDirectory = QDir::tempPath();
        env.runningBundlePath = Bundle::main().bundlePath();
        env.bundleVersion = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
        // Runs when an installation hands over, after this initializer has returned; calling
        // `shared()` during the initialization would re-enter it. Going through `shared()` for the
        // error also picks up the alert presenter set by then.
        env.handOver = [](const QString& workDirectory, const QString& newBundle, FailureHandler onFailure,
                          StepHandler onProgress) {
            RelaunchHandOver::shared().relaunch(workDirectory, newBundle, RunningApp::current(),
                                                std::move(onFailure), std::move(onProgress),
                                                [](const QString& displayText) {
                                                    UpdateCheckService::shared().showUpdateError(displayText);
                                                });
        };
        return new UpdateCheckService(std::move(env));
    }();
    return *instance;
}

QMap<QByteArray, QByteArray> UpdateCheckService::signedHeaders(const QString& productKey,
                                                               const QByteArray& signingSecret,
                                                               qint64 timestamp) {
    // The signed message is the key followed directly by the decimal time: key "abc" at 1700000000
    // signs "abc1700000000". The same `time` bytes go into the header, so that the receiver can
    // rebuild the message. The result is 64 lower-case hex digits, and the secret itself appears
    // in none of the headers.
    const QByteArray time = QByteArray::number(timestamp);
    const QByteArray signature = QMessageAuthenticationCode::hash(productKey.toUtf8() + time, signingSecret,
                                                                  QCryptographicHash::Sha256)
                                     .toHex();
    return {
        {"X-Product-Key", productKey.toUtf8()},
        {"X-Timestamp", time},
        {"X-Signature", signature},
    };
}

// One fixed name for every version: a new download takes the place of the last, and
// `runInstallation` can tell the downloaded copy from a package stored elsewhere.
QString UpdateCheckService::packageFilePath(const QString& cacheDirectory) {
    return QDir(cacheDirectory).filePath(QStringLiteral("Kavoro/Updates/update.zip"));
}

QCoro::Task<std::optional<AppVersionInfo>> UpdateCheckService::checkForUpdates() {
    // Without a build number of its own the application has nothing to compare an offer with, so
    // the check ends before `isChecking` is ever set.
    const auto buildNumber = BuildNumber::fromBundleVersion(m_env.bundleVersion);
    if (!buildNumber) {
        consoleLine(QStringLiteral("⚠️ 无法获取当前构建号"));
        co_return std::nullopt;
    }
    // From here on, each exit that still has the service must clear the flag again, or
    // `isChecking` would stay true.
    setChecking(true);
    const auto url = webAddress(m_env.updateOrigin + QStringLiteral("/api/v1/update/check?build_number=") +
                                QString::number(*buildNumber));
    if (!url) {
        setChecking(false);
        co_return std::nullopt;
    }
    QNetworkRequest request(*url);
    // Milliseconds without any data transferred; `requestLimit` is passed separately to the wait
    // below.
    request.setTransferTimeout(30000);
    const auto headers = signedHeaders(m_env.productKey, m_env.signingSecret, m_env.clock());
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());

    QPointer<UpdateCheckService> self(this);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    co_await waitForReply(reply.get(), m_env.requestLimit);
    if (!self)
        co_return std::nullopt;

    std::optional<AppVersionInfo> offer;
    // A refused connection is error 1 and ends the check. A 404 is error 203, not below
    // ContentAccessDenied (201), so its body is still parsed.
    const int error = reply->error();
    // Only transport failures count; an HTTP error status whose body is an envelope is read.
    if (error > 0 && error < QNetworkReply::ContentAccessDenied) {
        consoleLine(QStringLiteral("⚠️ 检查更新失败: ") + reply->errorString());
    } else {
        try {
            const auto response =
                json::decode<FeeResponse<VersionCheckResponse>>(json::parse(reply->readAll()));
            if (response.code == 0 && response.data && response.data->hasUpdate)
                offer = response.data->versionInfo();
            // The reply is not authenticated: whoever answers it must not roll the app back.
            if (offer && offer->buildNumber <= *buildNumber) {
                // With build 120 running, offers of 119 and 120 are dropped and 121 is kept.
                consoleLine(QStringLiteral("⚠️ 忽略更新: 构建号 %1 不高于当前构建号 %2")
                                .arg(offer->buildNumber)
                                .arg(*buildNumber));
                offer.reset();
            }
        } catch (const json::DecodeError& e) {
            // `offer` is assigned only after the whole reply has been decoded, so a damaged reply
            // leaves it empty and the check gives nothing.
            consoleLine(QStringLiteral("⚠️ 检查更新失败: ") + e.description());
        }
    }
    setChecking(false);
    co_return offer;
}

QPointer<UpdateDownload> UpdateCheckService::downloadUpdate(const AppVersionInfo& version,
                                                            UpdateDownload::ProgressHandler progress,
                                                            UpdateDownload::CompletionHandler completion) {
    QString address = version.downloadURL;
    if (!address.startsWith(QLatin1String("http"))) {
        // A relative address names a path on the update service.
        if (!address.startsWith(QLatin1Char('/')))
            address.prepend(QLatin1Char('/'));
        address.prepend(m_env.updateOrigin);
    }
    const auto url = webAddress(address);
    const QString sizeProblem = UpdateDownload::declaredSizeProblem(version.fileSize);
    // A refused offer calls `completion` directly, before this method returns, and leaves the
    // download state untouched. When both checks fail the address error wins; a size problem alone
    // sets only `errorText`, without an `updateError`.
    if (!url || !sizeProblem.isEmpty()) {
        if (completion) {
            UpdateDownloadResult result;
            if (!url)
                result.updateError = UpdateError::fileNotFound();
            result.errorText = result.updateError ? result.updateError->displayText() : sizeProblem;
            completion(result);
        }
        return nullptr;
    }

    // State is set before the download starts, and progress goes back to 0 so that the end value
    // of an earlier download is not shown for this one.
    setDownloading(true);
    setDownloadProgress(0);
    QPointer<UpdateCheckService> self(this);
    auto* download = new UpdateDownload(
        *m_network, *url, packageFilePath(m_env.cacheDirectory), version.fileSize, m_env.downloadIdleLimit,
        // Each report reaches the caller in a task of its own, so a cancel made by the caller
        // returns before the cancellation is reported to it.
        [self, progress](double fraction) {
            postToMainQueue([self, progress, fraction] {
                // Only the service's own state depends on `self`; the caller's handler still runs
                // when the service is gone.
                if (self)
                    self->setDownloadProgress(fraction);
                if (progress)
                    progress(fraction);
            });
        },
        [self, completion](const UpdateDownloadResult& result) {
            postToMainQueue([self, completion, result] {
                // Cleared before `completion` runs: a handler that starts another download sets
                // the flag to true again, and clearing it afterwards would hide that download.
                if (self)
                    self->setDownloading(false);
                if (completion)
                    completion(result);
            });
        },
        this);
    m_downloadTask = download;
    download->start();
    return download;
}

void UpdateCheckService::installUpdate(const QString& packageFile, const QString& expectedHash,
                                       qint64 offeredBuildNumber, FailureHandler onFailure,
                                       StepHandler onProgress) {
    fireAndForget(runInstallation(packageFile, expectedHash, offeredBuildNumber, std::move(onFailure),
                                  std::move(onProgress)));
}

// The parameters are copies because the coroutine goes on after `installUpdate` has returned, when
// the strings its references named may no longer exist.
QCoro::Task<void> UpdateCheckService::runInstallation(QString packageFile, QString expectedHash,
                                                      qint64 offeredBuildNumber, FailureHandler onFailure,
                                                      StepHandler onProgress) {
    UpdateInstaller::Settings settings;
    settings.temporaryDirectory = m_env.temporaryDirectory;
    settings.runningBundlePath = m_env.runningBundlePath;
    settings.offeredBuildNumber = offeredBuildNumber;
    settings.diskImage = m_env.diskImage;
    QPointer<UpdateCheckService> self(this);
    // A package that failed is of no use again: the downloaded copy goes with the attempt.
    const QString downloaded = packageFilePath(m_env.cacheDirectory);
    FailureHandler failed = [packageFile, downloaded, onFailure] {
        // Only the copy in the cache is removed; a package the caller keeps elsewhere stays. The
        // handler captures copies and not the service, because the hand-over receives it too and
        // may call it later.
        if (QFileInfo(packageFile) == QFileInfo(downloaded))
            QFile::remove(downloaded);
        if (onFailure)
            onFailure();
    };
    // No temporaries in the awaited expressions: g++ 12 destroys some of them twice.
    QFuture<UpdateInstaller::Outcome> work =
        UpdateInstaller::start(std::move(settings), packageFile, expectedHash, onProgress);
    co_await work;
    // Let every step reported so far reach the caller before the outcome does.
    co_await mainQueueTurn();
    // The future has finished by now, so `result` does not block the main thread.
    const UpdateInstaller::Outcome outcome = work.result();
    // When the service has been destroyed the run ends silently: neither `onFailure` nor the alert
    // follows.
    if (!self)
        co_return;
    if (!outcome.succeeded()) {
        // The handler comes before the alert, which may be modal and hold up whatever follows
        // until it is dismissed.
        failed();
        showUpdateError(outcome.errorText);
        co_return;
    }
    // The hand-over gets `failed` and not the bare `onFailure`, so a failure at this last stage
    // also removes the downloaded package.
    if (m_env.handOver)
        m_env.handOver(outcome.workDirectory, outcome.bundlePath, failed, onProgress);
}

void UpdateCheckService::showUpdateError(const QString& displayText) {
    if (m_env.alert)
        m_env.alert(displayText);
    else
        consoleLine(QStringLiteral("更新失败: ") + displayText); // no alert presenter set
}

// `shared()` builds its instance without a presenter, so until this is called errors go to the
// console. A later call replaces the earlier presenter.
void UpdateCheckService::setAlertPresenter(AlertPresenter alert) {
    m_env.alert = std::move(alert);
}

// The field changes before the signal goes out, so a slot that reads the property sees the new
// value; a repeated value sends no signal. The two setters below keep the same rule.
void UpdateCheckService::setChecking(bool checking) {
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    emit isCheckingChanged(checking);
}

void UpdateCheckService::setDownloading(bool downloading) {
    if (m_isDownloading == downloading)
        return;
    m_isDownloading = downloading;
    emit isDownloadingChanged(downloading);
}

// The exact comparison drops only identical repeats, such as a second 0 at the start; the smallest
// real step is still signalled.
void UpdateCheckService::setDownloadProgress(double progress) {
    if (m_downloadProgress == progress)
        return;
    m_downloadProgress = progress;
    emit downloadProgressChanged(progress);
}

} // namespace kavoro
