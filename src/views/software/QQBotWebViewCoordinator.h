#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace kavoro {

// The receiving end of the bot page's script messages, published to the page through its web
// channel. It keeps no state: every accepted report is passed on.
class QQBotWebViewCoordinator : public QObject {
    Q_OBJECT

public:
    using CredentialsHandler = std::function<void(const QString& appId, const QString& appSecret)>;

    explicit QQBotWebViewCoordinator(CredentialsHandler onCredentialsDetected, QObject* parent = nullptr);

    // A message a page script posted under `name`. Only a well-formed "credentials" report with
    // accepted values reaches the handler, one main-thread hop later, never inside this call.
    Q_INVOKABLE void postMessage(const QString& name, const QVariant& body);

private:
    CredentialsHandler m_onCredentialsDetected;
};

} // namespace kavoro
