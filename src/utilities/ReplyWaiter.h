#pragma once

#include <QCoroTask>
#include <QNetworkReply>

#include <chrono>
#include <stop_token>

namespace kavoro {

// Waits until the reply has finished. The reply is aborted once `limit` has passed in all or
// when a stop is requested, so it then finishes with OperationCanceledError.
QCoro::Task<void> waitForReply(QNetworkReply* reply, std::chrono::milliseconds limit,
                               std::stop_token stop = {});

} // namespace kavoro
