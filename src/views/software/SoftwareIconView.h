#pragma once

#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace kavoro {

class SymbolLabel;

// The icon of a software item: the picture at `iconURL` once it has loaded, the symbol named
// `iconName` in blue before that and whenever the picture cannot be had. Pictures are fetched
// with a plain request, once per address for the whole process, and shared by every view
// that shows the same address. A failed load is not retried by the view that saw it.
class SoftwareIconView : public QWidget {
    Q_OBJECT

public:
    SoftwareIconView(const QString& iconURL, const QString& iconName, qreal size, QWidget* parent = nullptr);

    // The address of the picture: none for an empty text, the text itself when it begins with
    // "http", else `origin` (without its trailing slash) directly followed by the text.
    static std::optional<QUrl> fullURL(const QString& iconURL, const QString& origin);
    // The account service's origin of this build.
    static QString accountOrigin();
    // The picture of `url` when this process has it.
    static std::optional<QPixmap> cachedPicture(const QUrl& url);
    // Loads the picture of `url`, once for every view asking for it meanwhile, and calls
    // `done` with it (null when the load failed) once the load has ended.
    static void loadPicture(const QUrl& url, std::function<void(const QPixmap&)> done);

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
    void setPicture(const QPixmap& picture);

    qreal m_size;
    std::optional<QUrl> m_url;
    SymbolLabel* m_symbol;
    QPixmap m_picture;
};

} // namespace kavoro
