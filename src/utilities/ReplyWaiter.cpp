#include "utilities/ReplyWaiter.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

namespace kavoro {

QCoro::Task<void> waitForReply(QNetworkReply* reply, std::chrono::milliseconds limit, std::stop_token stop) {
    if (reply->isFinished())
        co_return;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(limit);
    // A stop may be requested from any thread and while this coroutine runs: abort later,
    // on the reply's own thread.
    QPointer<QNetworkReply> guarded(reply);
    std::stop_callback onStop(stop, [guarded] {
        QMetaObject::invokeMethod(
            guarded,
            [guarded] {
                if (guarded)
                    guarded->abort();
            },
            Qt::QueuedConnection);
    });
    co_await qCoro(reply, &QNetworkReply::finished);
}

} // namespace kavoro
