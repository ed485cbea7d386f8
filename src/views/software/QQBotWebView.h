#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace kavoro {

class QQBotWebViewCoordinator;
class WebPage;

// The QQ open platform's bot page in an embedded web view. A page script in every frame looks
// for a bot's AppID and AppSecret in the page's text and markup and reports them once per
// document; the native side checks each report before it passes it on.
class QQBotWebView : public QWidget {
    Q_OBJECT

public:
    using CredentialsHandler = std::function<void(const QString& appId, const QString& appSecret)>;

    using Coordinator = QQBotWebViewCoordinator;

    struct Options {
        std::chrono::milliseconds requestTimeout{60'000}; // of the page request
        QWebEngineProfile* profile = nullptr;             // null: the app's profile on disk
    };

    QQBotWebView(QUrl url, CredentialsHandler onCredentialsDetected, QWidget* parent = nullptr);
    QQBotWebView(QUrl url, CredentialsHandler onCredentialsDetected, Options options,
                 QWidget* parent = nullptr);
    ~QQBotWebView() override;

    // The detection script: run once per document in every frame when it has been parsed.
    static QString pageScript();
    // Makes `window.webkit.messageHandlers.credentials` post to the coordinator, in frames
    // with the channel's transport directly and in other frames through the top frame.
    static QString bridgeScript();

    QUrl url() const { return m_url; }
    // Null when the web engine cannot be loaded.
    QWebEnginePage* page() const;
    Coordinator* coordinator() const { return m_coordinator; }

private:
    const QUrl m_url;
    Coordinator* m_coordinator;
    std::unique_ptr<WebPage> m_page;
    bool m_loadFinished = false;
};

} // namespace kavoro
