/*
 * Fills the widget with a symbol label until a picture is at hand, then hides the label and paints
 * the picture in its place. The constructor first asks the shared loader's cache; on a miss it
 * listens for the loader's finished signal and starts a load. Both routes end in setPicture(),
 * after which paintEvent() has something to draw. An address that yields no URL leaves the symbol
 * standing and starts no load.
 */
#include "views/software/SoftwareIconView.h"

#include "services/IconLoader.h"
#include "ui/Theme.h"
#include "views/components/SymbolLabel.h"

#include <QPainter>
#include <QtMath>

namespace kavoro {

SoftwareIconView::SoftwareIconView(const QString& iconURL, const QString& iconName, qreal size,
                                   QWidget* parent)
    : QWidget(parent), m_size(size), m_url(IconLoader::shared().urlOf(iconURL)) {
    setObjectName(QStringLiteral("softwareIconView"));
    m_symbol = new SymbolLabel(iconName, symbolPointSize(), Theme::blue(), this);
    m_symbol->setObjectName(QStringLiteral("softwareIconSymbol"));
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_url)
        return;
    IconLoader& loader = IconLoader::shared();
    // A cached picture is taken without emitting loadFinished, since nobody can be connected
    // during construction; showsPicture() tells this case.
    if (const QImage picture = loader.cached(*m_url); !picture.isNull()) {
        setPicture(picture);
        return;
    }
    // Connected before load() is called, so that a result cannot slip past. The loader reports
    // every address to all its listeners, hence the comparison with this view's own.
    connect(&loader, &IconLoader::finished, this, [this, &loader](const QUrl& url, bool loaded) {
        if (url != m_url)
            return;
        // One result is enough: later loads of the same address no longer reach this view.
        disconnect(&loader, &IconLoader::finished, this, nullptr);
        if (loaded)
            setPicture(loader.cached(url));
        emit loadFinished(loaded);
    });
    loader.load(*m_url);
}

void SoftwareIconView::setPicture(const QImage& picture) {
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

void SoftwareIconView::paintPicture(QPainter& painter, const QRectF& frame, const QImage& picture) {
    // A 200x100 picture in a 40x40 frame scales to 40x20 and is drawn 10 below the top.
    QSizeF size = picture.size();
    size.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF(frame.left() + (frame.width() - size.width()) / 2,
                                frame.top() + (frame.height() - size.height()) / 2),
                        size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture, QRectF(picture.rect()));
    painter.restore();
}

void SoftwareIconView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    paintPicture(p, QRectF(rect()), m_picture);
}

} // namespace kavoro
