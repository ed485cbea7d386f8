#include "services/UpdateDownload.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace kavoro {

namespace {

QString tooLargeText(qint64 limit) {
    return QStringLiteral("下载的数据超过了更新包声明的大小（%1 字节），已停止下载").arg(limit);
}

} // namespace

QString UpdateDownload::declaredSizeProblem(qint64 declaredSize) {
    if (declaredSize <= 0)
        return QStringLiteral("更新信息没有给出有效的安装包大小，无法下载");
    if (declaredSize > maximumPackageSize)
        return QStringLiteral("更新包过大（%1 字节，最大 %2 字节），无法下载")
            .arg(declaredSize)
            .arg(maximumPackageSize);
    return {};
}

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, QUrl url, QString targetFile, qint64 sizeLimit,
                               std::chrono::milliseconds idleLimit, ProgressHandler progress,
                               CompletionHandler completion, QObject* parent)
    : QObject(parent), m_network(network), m_url(std::move(url)), m_targetFile(std::move(targetFile)),
      m_sizeLimit(sizeLimit), m_idleLimit(idleLimit), m_progress(std::move(progress)),
      m_completion(std::move(completion)) {}

UpdateDownload::~UpdateDownload() {
    if (m_reply)
        m_reply->deleteLater();
}

void UpdateDownload::start() {
    // The package goes to a temporary file beside the target, which replaces the target only
    // after a complete 2xx reply: a failed download leaves an earlier package alone.
    const QString directory = QFileInfo(m_targetFile).absolutePath();
    if (!QDir().mkpath(directory)) {
        m_storeError = QStringLiteral("无法创建目录: ") + directory;
    } else {
        m_file = std::make_unique<QSaveFile>(m_targetFile);
        if (!m_file->open(QIODevice::WriteOnly))
            m_storeError = m_file->errorString();
    }

    QNetworkRequest request(m_url);
    // An idle limit, not a deadline: Qt aborts only when no data has moved for this long.
    request.setTransferTimeout(int(m_idleLimit.count()));
    m_reply = m_network.get(request);
    // Without a bound the reply keeps whatever the socket delivers faster than the file takes it.
    m_reply->setReadBufferSize(readBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_sizeLimit)
            failStoring(tooLargeText(m_sizeLimit));
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Without a content length the fraction is unknown (Qt reports the received size as
        // the total at the end then).
        const bool lengthKnown = m_reply && m_reply->header(QNetworkRequest::ContentLengthHeader).isValid();
        if (total > 0 && lengthKnown && m_progress && !m_completed)
            m_progress(double(received) / double(total));
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
    if (!m_storeError.isEmpty())
        m_reply->abort();
}

void UpdateDownload::cancel() {
    if (m_completed || !m_reply)
        return;
    m_cancelled = true;
    m_reply->abort();
}

void UpdateDownload::onReadyRead() {
    if (!m_reply->isOpen()) // aborted
        return;
    const QByteArray chunk = m_reply->readAll();
    if (!m_storeError.isEmpty() || !m_file)
        return;
    m_received += chunk.size();
    if (m_received > m_sizeLimit)
        failStoring(tooLargeText(m_sizeLimit));
    else if (m_file->write(chunk) != chunk.size())
        failStoring(m_file->errorString());
}

void UpdateDownload::failStoring(const QString& error) {
    if (!m_storeError.isEmpty())
        return;
    m_storeError = error;
    m_reply->abort(); // finishes at once; what was stored so far is dropped there
}

void UpdateDownload::onFinished() {
    onReadyRead();
    UpdateDownloadResult result;
    const int error = m_reply->error();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!m_storeError.isEmpty()) {
        result.errorText = m_storeError;
    } else if (m_cancelled) {
        result.cancelled = true;
        result.errorText = QStringLiteral("已取消下载");
    } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Nobody cancelled it: the transfer stood still for the idle limit.
        result.errorText = QStringLiteral("下载超时：%1 秒内未收到数据").arg(m_idleLimit.count() / 1000.0);
    } else if (error > 0 && error < QNetworkReply::ContentAccessDenied) {
        result.errorText = m_reply->errorString();
    } else if (!status.isValid()) {
        result.errorText = QStringLiteral("无效的服务器响应");
    } else if (const int code = status.toInt(); code < 200 || code > 299) {
        // An error page is no package.
        result.errorText = QStringLiteral("HTTP %1").arg(code);
    } else if (!m_file->commit()) {
        result.errorText = m_file->errorString();
    } else {
        result.file = m_targetFile;
    }
    if (m_file && !result.file)
        m_file->cancelWriting();
    m_file.reset();
    complete(result);
}

void UpdateDownload::complete(const UpdateDownloadResult& result) {
    if (m_completed)
        return;
    m_completed = true;
    const CompletionHandler completion = std::move(m_completion);
    deleteLater();
    if (completion)
        completion(result);
}

} // namespace kavoro
