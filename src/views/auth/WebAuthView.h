#pragma once

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace kavoro {

class WebPage;

// The vendor's web login in an embedded web view. It loads its URL once, gives every page that
// finishes loading the app's native look, notices the account service's callback page and
// stops the hand-back navigation to the "x-kavoro" scheme, passing its URL on.
class WebAuthView : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* handBackScheme = "x-kavoro";
    static constexpr const char* callbackPathPrefix = "/auth/callback";
    static constexpr const char* styleElementId = "__kavoro_native_css__";

    enum class NavigationDecision {
        allow,        // load it
        callbackPage, // load it; the login has succeeded and the hand-back follows
        handBack,     // do not load it; its URL carries the session
    };

    struct Options {
        QStringList accountDomains{};                     // empty: the build's setting
        std::chrono::milliseconds requestTimeout{60'000}; // of the initial request
        QWebEngineProfile* profile = nullptr;             // null: the app's profile on disk
    };

    WebAuthView(QUrl url, std::function<void()> onCallbackLoading,
                std::function<void(const QUrl&)> onCallback, QWidget* parent = nullptr);
    WebAuthView(QUrl url, std::function<void()> onCallbackLoading,
                std::function<void(const QUrl&)> onCallback, Options options, QWidget* parent = nullptr);
    ~WebAuthView() override;

    static NavigationDecision decide(const QUrl& url, const QStringList& accountDomains);
    static QString nativeStyleSheet();
    // The script that replaces the style element with `sheet`.
    static QString injectionScript(const QString& sheet);

    QUrl url() const { return m_url; }
    // Null when the web engine cannot be loaded.
    QWebEnginePage* page() const;
    // What the navigation policy of this view makes of `url`.
    NavigationDecision decision(const QUrl& url) const { return decide(url, m_accountDomains); }

signals:
    void urlChanged(const QUrl& url);
    void loadFinished(bool ok);

private:
    bool acceptNavigation(const QUrl& url);
    void injectStyle();

    const QUrl m_url;
    QStringList m_accountDomains;
    std::function<void()> m_onCallbackLoading;
    std::function<void(const QUrl&)> m_onCallback;
    std::unique_ptr<WebPage> m_page;
    bool m_initialLoadFinished = false;
};

} // namespace kavoro
