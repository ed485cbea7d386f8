#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QPainter;

namespace kavoro {

class SymbolLabel;

// The icon of a software item: the picture at `iconURL` once it has loaded, the symbol named
// `iconName` in blue before that and whenever the picture cannot be had. Pictures come from the
// shared icon loader, so every view and list showing the same address shares one download. A
// failed load is not retried by the view that saw it.
class SoftwareIconView : public QWidget {
    Q_OBJECT

public:
    SoftwareIconView(const QString& iconURL, const QString& iconName, qreal size, QWidget* parent = nullptr);

    // Draws `picture` into `frame`, scaled to fit with its aspect ratio kept, centred.
    static void paintPicture(QPainter& painter, const QRectF& frame, const QImage& picture);

    // The symbol's glyph size: 0.55 of the nominal size.
    qreal symbolPointSize() const { return m_size * 0.55; }
    bool showsPicture() const { return !m_picture.isNull(); }
    std::optional<QUrl> url() const { return m_url; }
    SymbolLabel* symbol() const { return m_symbol; }

    QSize sizeHint() const override;

signals:
    // The load ended: with the picture shown, or with the symbol left in place.
    void loadFinished(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPicture(const QImage& picture);

    qreal m_size;
    std::optional<QUrl> m_url;
    SymbolLabel* m_symbol;
    QImage m_picture;
};

} // namespace kavoro
