#pragma once

#include <QImage>
#include <QWidget>

namespace kavoro {

// Draws an image with hard pixel edges (no interpolation), fitted into the widget keeping
// its aspect ratio.
class QRCodeImageView : public QWidget {
    Q_OBJECT

public:
    explicit QRCodeImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace kavoro
