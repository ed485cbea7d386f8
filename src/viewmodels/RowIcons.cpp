/*
 * Serves row icons from the loader's cache and, on a miss, notes the row under the icon's address
 * until the loader reports that address finished.
 */
#include "viewmodels/RowIcons.h"

#include "services/IconLoader.h"

namespace kavoro {

RowIcons::RowIcons(IconLoader& loader, QObject* parent) : QObject(parent), m_loader(loader) {
    connect(&m_loader, &IconLoader::finished, this, &RowIcons::finished);
}

QImage RowIcons::picture(int row, const QString& iconURL) {
    const std::optional<QUrl> url = m_loader.urlOf(iconURL);
    if (!url || m_failed.contains(*url))
        return {};
    QImage picture = m_loader.cached(*url);
    if (picture.isNull()) {
        m_waitingRows[*url].insert(row);
        m_loader.load(*url);
    }
    return picture;
}

void RowIcons::finished(const QUrl& url, bool loaded) {
    // Taken out before any signal is sent, so each row is told once. With no row waiting the
    // result is ignored, and a failure is not remembered.
    const QSet<int> rows = m_waitingRows.take(url);
    if (rows.isEmpty())
        return;
    if (!loaded) {
        m_failed.insert(url);
        return;
    }
    for (const int row : rows)
        emit rowLoaded(row);
}

} // namespace kavoro
