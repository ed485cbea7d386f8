/*
 * Fetches pictures over the network, decodes them on worker threads and keeps them by address.
 * load() marks the address as loading, the reply's handler passes a good body to decode(), and the
 * watcher there stores the picture and emits finished. Both handlers run on the loader's own
 * thread, so the cache and the loading set need no lock as long as callers stay on that thread
 * too.
 */
#include "services/IconLoader.h"

#include "utilities/BuildSettings.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

namespace kavoro {

namespace {

// The picture in the bytes, at one pixel per point, in the form the screen paints fastest;
// null when they are no picture.
QImage decoded(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    image.setDevicePixelRatio(1.0);
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace

IconLoader& IconLoader::shared() {
    static IconLoader* loader = new IconLoader(BuildSettings::current().accountOrigin);
    return *loader;
}

IconLoader::IconLoader(const QString& origin, QObject* parent) : QObject(parent), m_origin(origin) {
    m_decoders.setMaxThreadCount(2);
}

IconLoader::~IconLoader() {
    // Replies and decodings still under way end here without reaching this object.
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>()) {
        // Disconnecting comes first because abort() emits the reply's finished signal, which would
        // otherwise run the handler on a loader that is being destroyed.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    // Decodings still queued are dropped and the running ones, two at most, are waited for before
    // their watchers are deleted.
    m_decoders.clear();
    m_decoders.waitForDone();
    qDeleteAll(findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly));
}

std::optional<QUrl> IconLoader::fullURL(const QString& iconURL, const QString& origin) {
    if (iconURL.isEmpty())
        return std::nullopt;
    QString text = iconURL;
    if (!iconURL.startsWith(QLatin1String("http"))) {
        QString base = origin;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        // No slash is added between the two, so a relative address has to bring its own, as
        // `/a.png` does.
        text = base + iconURL;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void IconLoader::load(const QUrl& url) {
    if (m_pictures.contains(url) || m_loading.contains(url))
        return;
    // Marked before the request goes out, so a second call for the same address returns early. The
    // handlers unmark it before emitting finished, which lets a listener call load() again from
    // that signal.
    m_loading.insert(url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means the reply carried no HTTP status; error() alone decides then.
        if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status >= 300))) {
            m_loading.remove(url);
            emit finished(url, false);
            return;
        }
        decode(url, reply->readAll());
    });
}

void IconLoader::decode(const QUrl& url, const QByteArray& bytes) {
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        // A cancelled future may hold no result to read, so it counts as a null picture.
        const QImage picture = watcher->isCanceled() ? QImage() : watcher->result();
        m_loading.remove(url);
        if (!picture.isNull())
            m_pictures.insert(url, picture);
        emit finished(url, !picture.isNull());
    });
    // Set after the connection is made, so that a decoding that ends at once is still heard.
    watcher->setFuture(QtConcurrent::run(&m_decoders, decoded, bytes));
}

} // namespace kavoro
