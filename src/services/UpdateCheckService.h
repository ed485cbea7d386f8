#pragma once

#include "models/AppVersionInfo.h"
#include "services/UpdateDownload.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavoro {

class DiskImage;

// The self-updater: asks the update service for a newer build, downloads its package and
// installs it (hash, image, bundle copy, code signature) before handing over to the relaunch.
// Lives on the main thread.
class UpdateCheckService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

public:
    using FailureHandler = std::function<void()>;
    using StepHandler = std::function<void(const QString& step)>;
    // The last step of a verified installation: replaces the running bundle by `newBundle`
    // (a bundle inside `workDirectory`) and relaunches. Called on the main thread.
    using HandOver = std::function<void(const QString& workDirectory, const QString& newBundle,
                                        FailureHandler onFailure, StepHandler onProgress)>;
    // Shows the modal "更新失败" alert with the error's display text. The service itself has no
    // widgets; the application sets this.
    using AlertPresenter = std::function<void(const QString& displayText)>;

    struct Environment {
        QString updateOrigin;     // scheme and host, no trailing slash
        QString productKey;       // "X-Product-Key"
        QByteArray signingSecret; // HMAC key of "X-Signature"; never sent or logged
        QString cacheDirectory;   // the user's caches directory; the package goes to Kavoro/Updates
        QString temporaryDirectory;
        QString runningBundlePath;            // the bundle whose signer new bundles must share
        QVariant bundleVersion;               // the running bundle's "CFBundleVersion", as read
        std::shared_ptr<DiskImage> diskImage; // the platform's implementation when empty
        std::chrono::milliseconds requestLimit = std::chrono::seconds(60);
        std::chrono::milliseconds downloadIdleLimit = std::chrono::seconds(60);
        std::function<qint64()> clock; // seconds since 1970 UTC; the system clock when empty
        HandOver handOver;             // the shared instance hands over to the relaunch
        AlertPresenter alert;          // a console line only when empty
    };

    explicit UpdateCheckService(Environment environment, QObject* parent = nullptr);
    ~UpdateCheckService() override;

    static UpdateCheckService& shared();

    bool isChecking() const { return m_isChecking; }
    bool isDownloading() const { return m_isDownloading; }
    double downloadProgress() const { return m_downloadProgress; }

    // Asks the update service whether a newer build exists. Never fails: every failure is a
    // console line and gives nothing.
    QCoro::Task<std::optional<AppVersionInfo>> checkForUpdates();

    // Fetches the offer's package into <caches>/Kavoro/Updates/update.zip. `completion` is
    // called exactly once on the main thread; `progress` zero or more times before it. Returns
    // the running download (cancel it through the handle), or nothing when no address could be
    // formed; `completion` has then already been called with fileNotFound.
    QPointer<UpdateDownload> downloadUpdate(const AppVersionInfo& version,
                                            UpdateDownload::ProgressHandler progress,
                                            UpdateDownload::CompletionHandler completion);

    // Installs a downloaded package: returns at once; the steps are reported to `onProgress` on
    // the main thread. A failure calls `onFailure` and then shows the update alert. Success
    // ends in the hand-over, which replaces the bundle and quits the application. The new
    // bundle must be the offered build (`offeredBuildNumber`), newer than the running one.
    void installUpdate(const QString& packageFile, const QString& expectedHash, qint64 offeredBuildNumber,
                       FailureHandler onFailure = {}, StepHandler onProgress = {});

    // The modal "更新失败" alert for an error's display text (also used by the relaunch).
    void showUpdateError(const QString& displayText);
    void setAlertPresenter(AlertPresenter alert);

    // The three signed headers for one request at `timestamp` (seconds since 1970 UTC).
    static QMap<QByteArray, QByteArray> signedHeaders(const QString& productKey,
                                                      const QByteArray& signingSecret, qint64 timestamp);
    // "Kavoro/Updates/update.zip" under `cacheDirectory`.
    static QString packageFilePath(const QString& cacheDirectory);

signals:
    void isCheckingChanged(bool isChecking);
    void isDownloadingChanged(bool isDownloading);
    void downloadProgressChanged(double downloadProgress);

private:
    void setChecking(bool checking);
    void setDownloading(bool downloading);
    void setDownloadProgress(double progress);
    QCoro::Task<void> runInstallation(QString packageFile, QString expectedHash, qint64 offeredBuildNumber,
                                      FailureHandler onFailure, StepHandler onProgress);

    Environment m_env;
    QNetworkAccessManager* m_network;
    bool m_isChecking = false;
    bool m_isDownloading = false;
    double m_downloadProgress = 0;
    QPointer<UpdateDownload> m_downloadTask;
};

} // namespace kavoro
