/*
 * Shows a web login in a widget and turns certain navigations into callbacks. The constructor
 * wires hooks into a page made by the web engine and starts one load; from then on the page's
 * events drive the view. A navigation reported by the hook goes through acceptNavigation(), which
 * follows the static decide() and posts a callback to the event loop where one is due. A
 * successful load gets the style sheet injected. Without an engine the widget stays empty, while
 * the URL rules still work.
 */
#include "views/auth/WebAuthView.h"

#include "ui/Theme.h"
#include "utilities/BuildSettings.h"
#include "views/web/WebEngineModule.h"
#include "views/web/WebEngineViews.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kavoro {

WebAuthView::WebAuthView(QUrl url, std::function<void()> onCallbackLoading,
                         std::function<void(const QUrl&)> onCallback, QWidget* parent)
    : WebAuthView(std::move(url), std::move(onCallbackLoading), std::move(onCallback), Options{}, parent) {}

// `onCallbackLoading` may be empty, since it is tested before use. `onCallback` must hold a
// function: it is called untested, and an empty std::function throws.
WebAuthView::WebAuthView(QUrl url, std::function<void()> onCallbackLoading,
                         std::function<void(const QUrl&)> onCallback, Options options, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_onCallbackLoading(std::move(onCallbackLoading)),
      m_onCallback(std::move(onCallback)) {
    setObjectName(QStringLiteral("webAuthView"));
    // Set before the engine check below, so decision() gives the same answers when no engine could
    // be loaded.
    m_accountDomains =
        options.accountDomains.isEmpty() ? BuildSettings::current().accountDomains : options.accountDomains;
    WebEngineViews* engine = WebEngineModule::views();
    if (!engine)
        return;
    WebPage::Hooks hooks;
    hooks.acceptNavigation = [this](const QUrl& url) { return acceptNavigation(url); };
    hooks.loadFinished = [this](bool ok) {
        // Set on failure as well as success and never reset, so the time-out below can only stop
        // the first load.
        m_initialLoadFinished = true;
        // The style is requested before loadFinished goes out, so receivers of the signal run
        // after the script was handed to the page.
        if (ok)
            injectStyle();
        emit loadFinished(ok);
    };
    hooks.urlChanged = [this](const QUrl& url) { emit urlChanged(url); };
    // Where the page is transparent, the window's colour shows. It is painted by the page
    // itself: a transparent web view stays blank under software GL (machines without a GPU).
    hooks.background = Theme::windowBackground();
    // The hooks are moved into the page here, so each one has to be filled in before this call.
    m_page = engine->makePage(this, options.profile, std::move(hooks));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page->view());

    // The engine has no request time-out of its own: stop the first load when it runs over.
    QTimer::singleShot(options.requestTimeout, this, [this] {
        // With the default of 60 s, a page that finished after 5 s makes this a no-op. The timer
        // has the view as its context, so it does not fire once the view is gone.
        if (!m_initialLoadFinished)
            m_page->stop();
    });
    // Loading comes last because the loadFinished hook uses m_page, which is assigned only when
    // makePage() has returned.
    m_page->load(m_url);
}

// Defined here and not in the header, where WebPage is only declared: the unique_ptr needs the
// complete type to delete it.
WebAuthView::~WebAuthView() = default;

QWebEnginePage* WebAuthView::page() const {
    return m_page ? m_page->page() : nullptr;
}

bool WebAuthView::acceptNavigation(const QUrl& url) {
    switch (decision(url)) {
    case NavigationDecision::allow:
        return true;
    // The queued call owns copies of the callback and the URL, because the `url` reference need
    // not outlive this function. With the view as context, the call is dropped if the view is
    // destroyed first.
    case NavigationDecision::handBack:
        // The decision is given first; the hand-back runs afterwards as its own work item.
        QMetaObject::invokeMethod(
            this, [callback = m_onCallback, url] { callback(url); }, Qt::QueuedConnection);
        return false;
    case NavigationDecision::callbackPage:
        if (m_onCallbackLoading)
            QMetaObject::invokeMethod(
                this, [callback = m_onCallbackLoading] { callback(); }, Qt::QueuedConnection);
        return true;
    }
    return true;
}

WebAuthView::NavigationDecision WebAuthView::decide(const QUrl& url, const QStringList& accountDomains) {
    if (url.isEmpty())
        return NavigationDecision::allow;
    // Tested before the host, since a URL of this scheme may have none and would otherwise be
    // allowed to load. QUrl lower-cases the scheme, so the capitals in a link do not matter.
    if (url.scheme() == QLatin1String(handBackScheme))
        return NavigationDecision::handBack;
    const QString host = url.host();
    // URLs such as "about:blank" have no host and cannot belong to an account domain.
    if (host.isEmpty())
        return NavigationDecision::allow;
    const bool accountHost =
        std::any_of(accountDomains.begin(), accountDomains.end(), [&](const QString& domain) {
            // Every string ends with the empty string, so an empty entry would match all hosts.
            // QUrl gives the host in lower case, so the configured domains must be in lower case
            // too.
            return !domain.isEmpty() && host.endsWith(domain, Qt::CaseSensitive);
        });
    if (!accountHost)
        return NavigationDecision::allow;
    if (!url.path().startsWith(QLatin1String(callbackPathPrefix), Qt::CaseSensitive))
        return NavigationDecision::allow;
    return NavigationDecision::callbackPage;
}

QString WebAuthView::injectionScript(const QString& sheet) {
    QString escaped = sheet;
    // Backslashes go first. Done later, this would double the backslash put before a backtick, and
    // that backtick would then end the template literal.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("`"), QLatin1String("\\`"));
    // "${" would start an expression inside the template literal.
    escaped.replace(QLatin1String("$"), QLatin1String("\\$"));
    // Removing the old element by its id keeps a single style element however often the script
    // runs. The two-argument arg() fills both markers in one pass, so a "%1" inside the sheet
    // would stay as it is.
    return QStringLiteral("(function () {\n"
                          "  var old = document.getElementById('%1');\n"
                          "  if (old) old.remove();\n"
                          "  var style = document.createElement('style');\n"
                          "  style.id = '%1';\n"
                          "  style.textContent = `%2`;\n"
                          "  document.head.appendChild(style);\n"
                          "})();")
        .arg(QLatin1String(styleElementId), escaped);
}

// Needs m_page, so it is called only from the page's own hook. A newly loaded document does not
// have the style element of the one before, hence a run per load.
void WebAuthView::injectStyle() {
    m_page->runJavaScript(injectionScript(nativeStyleSheet()));
}

// The rules use "!important" to win over the page's own ordinary declarations. The transparent
// body lets the background painted by the page show through. The "css" delimiter lets the text
// contain quotes and brackets freely.
QString WebAuthView::nativeStyleSheet() {
    return QStringLiteral(R"css(html, body {
  background: transparent !important;
  font-family: -apple-system, 'Helvetica Neue', Arial, sans-serif !important;
  -webkit-font-smoothing: antialiased !important;
  margin: 0 !important;
  padding: 0 !important;
}
*, *::before, *::after {
  box-sizing: border-box !important;
}
/* 输入框：macOS 风格圆角 */
input[type="text"], input[type="password"], input[type="email"], input[type="tel"], input[type="number"] {
  background: rgba(120,120,128,0.10) !important;
  border: 1px solid rgba(0,0,0,0.12) !important;
  border-radius: 6px !important;
  padding: 7px 10px !important;
  font-size: 13px !important;
  font-family: -apple-system, sans-serif !important;
  color: #1c1c1e !important;
  outline: none !important;
  transition: border-color 0.15s !important;
  width: 100% !important;
}
input:focus {
  border-color: #007AFF !important;
  box-shadow: 0 0 0 3px rgba(0,122,255,0.15) !important;
}
/* 主按钮：macOS 蓝 */
button[type="submit"], input[type="submit"], button.primary, .btn-primary, .login-btn {
  background: #007AFF !important;
  color: #fff !important;
  border: none !important;
  border-radius: 6px !important;
  padding: 8px 16px !important;
  font-size: 13px !important;
  font-weight: 500 !important;
  font-family: -apple-system, sans-serif !important;
  cursor: pointer !important;
  width: 100% !important;
  transition: background 0.15s !important;
}
button[type="submit"]:hover, input[type="submit"]:hover {
  background: #0066CC !important;
}
/* 次级按钮 */
button:not([type="submit"]):not(.primary) {
  background: rgba(120,120,128,0.12) !important;
  color: #1c1c1e !important;
  border: none !important;
  border-radius: 6px !important;
  padding: 7px 14px !important;
  font-size: 13px !important;
  font-family: -apple-system, sans-serif !important;
  cursor: pointer !important;
}
/* 链接 */
a {
  color: #007AFF !important;
  text-decoration: none !important;
}
a:hover {
  text-decoration: underline !important;
}
/* label */
label {
  font-size: 12px !important;
  color: #6c6c70 !important;
  margin-bottom: 4px !important;
  display: block !important;
}
/* 错误提示 */
.error, .alert-danger, [class*="error"], [class*="Error"] {
  color: #ff3b30 !important;
  font-size: 12px !important;
  margin-top: 4px !important;
}
/* 发送验证码按钮 */
.send-code, [class*="sendCode"], [class*="send_code"] {
  background: transparent !important;
  color: #007AFF !important;
  border: 1px solid #007AFF !important;
  border-radius: 6px !important;
  padding: 6px 12px !important;
  font-size: 12px !important;
  white-space: nowrap !important;
  width: auto !important;
}
/* 滚动条 */
::-webkit-scrollbar {
  width: 6px;
}
::-webkit-scrollbar-thumb {
  background: rgba(0,0,0,0.2);
  border-radius: 3px;
}
)css");
}

} // namespace kavoro
