/*
 * Turns a script message into a checked pair of credentials and passes it to a stored callback; a
 * message that fails the check is dropped without a reply.
 */
#include "views/software/QQBotWebViewCoordinator.h"

#include "models/QQBotCredentials.h"

namespace kavoro {

QQBotWebViewCoordinator::QQBotWebViewCoordinator(CredentialsHandler onCredentialsDetected, QObject* parent)
    : QObject(parent), m_onCredentialsDetected(std::move(onCredentialsDetected)) {}

void QQBotWebViewCoordinator::postMessage(const QString& name, const QVariant& body) {
    const auto credentials = QQBotCredentials::fromMessage(name, body);
    if (!credentials || !m_onCredentialsDetected)
        return;
    // Handler and values are copied into the queued call, and `this` is its context, so destroying
    // the coordinator first cancels it.
    QMetaObject::invokeMethod(
        this,
        [handler = m_onCredentialsDetected, credentials = *credentials] {
            handler(credentials.appId, credentials.appSecret);
        },
        Qt::QueuedConnection);
}

} // namespace kavoro
