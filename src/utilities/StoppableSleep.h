#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

namespace kavoro {

// Waits for `duration` on the event loop, or less when a stop is requested meanwhile (at once
// when one was requested before). Main thread, like the one who requests the stop.
QCoro::Task<void> sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop);

} // namespace kavoro
