/*
 * Paints an image centred in the widget, and nothing while the image is null.
 */
#include "views/token/QRCodeImageView.h"

#include <QPainter>

namespace kavoro {

QRCodeImageView::QRCodeImageView(QWidget* parent) : QWidget(parent) {}

void QRCodeImageView::setImage(const QImage& image) {
    m_image = image;
    update();
}

void QRCodeImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A square image in a widget of 200 by 100 becomes 100 by 100, with 50 pixels free on either
    // side.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    painter.drawImage(target, m_image);
}

} // namespace kavoro
