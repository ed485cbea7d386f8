#pragma once

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <optional>

namespace kavoro {

// The pictures of catalog icons: each address is fetched with a plain request (no token, no
// extra headers) once for everyone asking meanwhile, decoded on a worker thread and kept while
// the loader lives. A failed load is not kept: whoever saw it decides whether to ask again.
class IconLoader : public QObject {
    Q_OBJECT

public:
    // The process-wide instance, on the account service's origin of this build.
    static IconLoader& shared();

    // Relative icon addresses name paths on `origin`.
    explicit IconLoader(const QString& origin, QObject* parent = nullptr);
    ~IconLoader() override;

    // The address of the picture: none for an empty text, the text itself when it begins with
    // "http", else `origin` (without its trailing slash) directly followed by the text.
    static std::optional<QUrl> fullURL(const QString& iconURL, const QString& origin);
    std::optional<QUrl> urlOf(const QString& iconURL) const { return fullURL(iconURL, m_origin); }

    // The picture of `url` when this loader has it, else a null image.
    QImage cached(const QUrl& url) const { return m_pictures.value(url); }
    // Starts loading `url` unless it is loaded or loading; `finished` follows.
    void load(const QUrl& url);
    bool isLoading(const QUrl& url) const { return m_loading.contains(url); }

signals:
    // A load has ended, with the picture now in the cache or with nothing.
    void finished(const QUrl& url, bool loaded);

private:
    void decode(const QUrl& url, const QByteArray& bytes);

    QString m_origin;
    QNetworkAccessManager m_network;
    // Decoding waits here rather than in the shared pool, which long jobs may hold.
    QThreadPool m_decoders;
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_loading;
};

} // namespace kavoro
