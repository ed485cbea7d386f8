#include "views/software/SoftwareIconView.h"

#include "ui/Theme.h"
#include "utilities/BuildSettings.h"
#include "views/components/SymbolLabel.h"

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QtMath>

#include <functional>

namespace kavoro {

namespace {

// Pictures of this process by address, and the loads under way with the views waiting for
// them. Main thread only.
class IconCache {
public:
    using Done = std::function<void(const QPixmap&)>;

    static IconCache& shared() {
        static IconCache* cache = new IconCache;
        return *cache;
    }

    std::optional<QPixmap> cached(const QUrl& url) const {
        const auto it = m_pictures.constFind(url);
        if (it == m_pictures.constEnd())
            return std::nullopt;
        return *it;
    }

    // `done` gets the picture, or a null pixmap when the load failed.
    void load(const QUrl& url, Done done) {
        auto& waiting = m_waiting[url];
        waiting.append(std::move(done));
        if (waiting.size() > 1)
            return;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
            reply->deleteLater();
            QPixmap picture;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError &&
                (status == 0 || (status >= 200 && status < 300))) {
                QImage image;
                if (image.loadFromData(reply->readAll())) {
                    image.setDevicePixelRatio(1.0);
                    picture = QPixmap::fromImage(image);
                }
            }
            if (!picture.isNull())
                m_pictures.insert(url, picture);
            const QList<Done> callbacks = m_waiting.take(url);
            for (const Done& callback : callbacks)
                callback(picture);
        });
    }

private:
    QNetworkAccessManager m_network;
    QHash<QUrl, QPixmap> m_pictures;
    QHash<QUrl, QList<Done>> m_waiting;
};

} // namespace

std::optional<QUrl> SoftwareIconView::fullURL(const QString& iconURL, const QString& origin) {
    if (iconURL.isEmpty())
        return std::nullopt;
    QString text = iconURL;
    if (!iconURL.startsWith(QLatin1String("http"))) {
        QString base = origin;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        text = base + iconURL;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString SoftwareIconView::accountOrigin() {
    return BuildSettings::current().accountOrigin;
}

std::optional<QPixmap> SoftwareIconView::cachedPicture(const QUrl& url) {
    return IconCache::shared().cached(url);
}

void SoftwareIconView::loadPicture(const QUrl& url, std::function<void(const QPixmap&)> done) {
    IconCache::shared().load(url, std::move(done));
}

SoftwareIconView::SoftwareIconView(const QString& iconURL, const QString& iconName, qreal size,
                                   QWidget* parent)
    : QWidget(parent), m_size(size), m_url(fullURL(iconURL, accountOrigin())) {
    setObjectName(QStringLiteral("softwareIconView"));
    m_symbol = new SymbolLabel(iconName, symbolPointSize(), Theme::blue(), this);
    m_symbol->setObjectName(QStringLiteral("softwareIconSymbol"));
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_url)
        return;
    if (const auto picture = IconCache::shared().cached(*m_url)) {
        setPicture(*picture);
        return;
    }
    const QPointer<SoftwareIconView> self(this);
    IconCache::shared().load(*m_url, [self](const QPixmap& picture) {
        if (!self)
            return;
        if (!picture.isNull())
            self->setPicture(picture);
        emit self->loadFinished(!picture.isNull());
    });
}

void SoftwareIconView::setPicture(const QPixmap& picture) {
    m_picture = picture;
    m_symbol->hide();
    update();
}

QSize SoftwareIconView::sizeHint() const {
    const int side = int(qCeil(m_size));
    return {side, side};
}

void SoftwareIconView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_symbol->setGeometry(rect());
}

void SoftwareIconView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fit into the frame the caller gives, keeping the aspect ratio, centred.
    QSizeF pictureSize = m_picture.size();
    pictureSize.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - pictureSize.width()) / 2, (height() - pictureSize.height()) / 2),
                        pictureSize);
    p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

} // namespace kavoro
