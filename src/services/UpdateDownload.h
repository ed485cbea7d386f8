#pragma once

#include "services/UpdateError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace kavoro {

// How a package download ended: the stored file, or the failure's display text.
struct UpdateDownloadResult {
    std::optional<QString> file;            // the stored package, on success
    QString errorText;                      // the failure's display text, empty on success
    std::optional<UpdateError> updateError; // set when the failure is an UpdateError
    bool cancelled = false;                 // the caller cancelled the download

    bool succeeded() const { return file.has_value(); }
};

// One running package download: streams the reply into a temporary file beside the target and
// replaces the target only when the whole body of a 2xx reply has arrived. A body larger than
// the offer declared is broken off as soon as it passes that size, and at most one read buffer
// of it is held in memory. Deletes itself after its completion has been delivered.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    using ProgressHandler = std::function<void(double)>;
    using CompletionHandler = std::function<void(const UpdateDownloadResult&)>;

    // The largest package an offer may declare.
    static constexpr qint64 maximumPackageSize = qint64(2) << 30;
    // What the reply may hold in memory before it waits for the file to take it.
    static constexpr qint64 readBufferSize = qint64(1) << 20;

    // Why an offer's declared package size is refused (0, negative, past the maximum), or
    // empty when it is usable.
    static QString declaredSizeProblem(qint64 declaredSize);

    // `idleLimit` ends a transfer that receives nothing for that long; a slow but moving
    // transfer is never cut off. More than `sizeLimit` bytes fail the download.
    UpdateDownload(QNetworkAccessManager& network, QUrl url, QString targetFile, qint64 sizeLimit,
                   std::chrono::milliseconds idleLimit, ProgressHandler progress,
                   CompletionHandler completion, QObject* parent = nullptr);
    ~UpdateDownload() override;

    void start();
    // Breaks off the transfer; the completion then reports a cancellation.
    void cancel();

private:
    void onReadyRead();
    void onFinished();
    void failStoring(const QString& error);
    void complete(const UpdateDownloadResult& result);

    QNetworkAccessManager& m_network;
    QUrl m_url;
    QString m_targetFile;
    qint64 m_sizeLimit;
    qint64 m_received = 0;
    std::chrono::milliseconds m_idleLimit;
    ProgressHandler m_progress;
    CompletionHandler m_completion;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QString m_storeError;
    bool m_cancelled = false;
    bool m_completed = false;
};

} // namespace kavoro
