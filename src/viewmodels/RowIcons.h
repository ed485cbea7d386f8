#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace kavoro {

class IconLoader;

// The icon pictures of a list model's rows, asked for only when a row's picture is read (a
// row that is never painted costs nothing). When a picture arrives, each row that asked for it
// is reported once; a failed address is not asked for again by these rows.
class RowIcons : public QObject {
    Q_OBJECT

public:
    explicit RowIcons(IconLoader& loader, QObject* parent = nullptr);

    // The picture of `iconURL` for `row`: null until it has arrived (the load is then under
    // way) and when there is none.
    QImage picture(int row, const QString& iconURL);
    // The rows are numbered anew: pictures under way are no longer reported to the old rows.
    void forgetRows() { m_waitingRows.clear(); }

signals:
    void rowLoaded(int row);

private:
    void finished(const QUrl& url, bool loaded);

    IconLoader& m_loader;
    QHash<QUrl, QSet<int>> m_waitingRows;
    QSet<QUrl> m_failed;
};

} // namespace kavoro
