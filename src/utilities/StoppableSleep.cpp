#include "utilities/StoppableSleep.h"

#include <QCoroSignal>
#include <QTimer>

namespace kavoro {

QCoro::Task<void> sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    // A stop restarts the timer with no delay, so the wait ends at the next turn of the loop.
    std::stop_callback onStop(stop, [&timer] { timer.start(0); });
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace kavoro
