/*
 * Embeds a web page and gives it two scripts: a scanner that looks for an app id and a secret, and
 * a bridge that carries script messages over a web channel. A find travels from the scanner
 * through the bridge's queue to the coordinator, which calls the handler given at construction.
 * The scripts are registered before the page is loaded. Without a web engine the widget stays
 * empty and page() returns null.
 */
#include "views/software/QQBotWebView.h"

#include "views/software/QQBotWebViewCoordinator.h"
#include "views/web/WebEngineModule.h"
#include "views/web/WebEngineViews.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kavoro {

namespace {

// The coordinator is published under this name and bridgeScript looks it up in the channel's
// objects by the same name, so both must use this constant.
constexpr const char* coordinatorName = "kavoroCoordinator";

} // namespace

QQBotWebView::QQBotWebView(QUrl url, CredentialsHandler onCredentialsDetected, QWidget* parent)
    : QQBotWebView(std::move(url), std::move(onCredentialsDetected), Options{}, parent) {}

QQBotWebView::QQBotWebView(QUrl url, CredentialsHandler onCredentialsDetected, Options options,
                           QWidget* parent)
    : QWidget(parent), m_url(std::move(url)),
      m_coordinator(new Coordinator(std::move(onCredentialsDetected), this)) {
    setObjectName(QStringLiteral("qqbotWebView"));
    // On null the constructor stops here with m_page unset; the coordinator already exists by
    // then, so coordinator() is valid either way.
    WebEngineViews* engine = WebEngineModule::views();
    if (!engine)
        return;
    WebPage::Hooks hooks;
    // The success argument is ignored: a failed load has ended as well, and the time-out below
    // must not act on it.
    hooks.loadFinished = [this](bool) { m_loadFinished = true; };
    m_page = engine->makePage(this, options.profile, std::move(hooks));
    // The scanner posts through window.webkit.messageHandlers, which the bridge script defines, so
    // the bridge has to be in a document before the scanner finds anything.
    m_page->publish(QLatin1String(coordinatorName), m_coordinator, bridgeScript());
    m_page->addScript(QStringLiteral("kavoro-qqbot-credentials"), pageScript());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page->view());

    // The engine has no request time-out of its own: stop the first load when it runs over.
    QTimer::singleShot(options.requestTimeout, this, [this] {
        if (!m_loadFinished)
            m_page->stop();
    });
    // Comes last, so that the hooks, scripts and timer are in place for the first document. The
    // timer is bound to this widget and does not fire once the widget is destroyed.
    m_page->load(m_url);
}

// Defined here because the header only forward-declares WebPage, and unique_ptr needs the complete
// type to delete it.
QQBotWebView::~QQBotWebView() = default;

QWebEnginePage* QQBotWebView::page() const {
    return m_page ? m_page->page() : nullptr;
}

// Messages wait in `pending` until a target exists, since the channel answers asynchronously, and
// then leave in the order they were sent. The guard at the top makes a second run in the same
// document do nothing.
QString QQBotWebView::bridgeScript() {
    return QStringLiteral(R"js(
(function () {
  if (window.__kavoroBridge) return;
  var pending = [];
  var target = null;
  function flush() {
    while (target && pending.length) {
      var message = pending.shift();
      target.postMessage(message.name, message.body);
    }
  }
  function send(name, body) {
    pending.push({ name: name, body: body });
    flush();
  }
  window.__kavoroBridge = send;
  if (window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      target = channel.objects.%1;
      flush();
    });
    if (window === window.top) {
      // Frames without the transport pass their messages on through the top frame.
      window.addEventListener('message', function (event) {
        var data = event.data;
        if (data && data.kavoroScriptMessage === true) send(data.name, data.body);
      });
    }
  } else if (window !== window.top) {
    target = {
      postMessage: function (name, body) {
        window.top.postMessage({ kavoroScriptMessage: true, name: name, body: body }, '*');
      }
    };
  }
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = {
    credentials: { postMessage: function (body) { send('credentials', body); } }
  };
})();
)js")
        .arg(QLatin1String(coordinatorName));
}

// Patterns are tried in order, each on the rendered text or on the markup, and the first match
// wins. "AppID: 1234567890" gives 1234567890, as its 10 digits lie within 8 to 15. Until both
// values are found nothing is reported and the scan repeats on DOM changes and every 2000 ms; the
// timer also catches attribute changes, which the observer does not watch.
QString QQBotWebView::pageScript() {
    return QStringLiteral(R"js(
(function () {
  var reported = false;
  var appIdPatterns = [
    [/AppID[:\s]*([0-9]{8,15})/i, 'text'],
    [/appId["']?[:\s=]+["']?([0-9]{8,15})/i, 'html'],
    [/APPID[:\s]*([0-9]{8,15})/i, 'text']
  ];
  var appSecretPatterns = [
    [/AppSecret[:\s]*([A-Za-z0-9]{20,64})/i, 'text'],
    [/appSecret["']?[:\s=]+["']?([A-Za-z0-9]{20,64})/i, 'html'],
    [/APPSECRET[:\s]*([A-Za-z0-9]{20,64})/i, 'text']
  ];
  function find(patterns, texts) {
    for (var i = 0; i < patterns.length; i++) {
      var match = patterns[i][0].exec(texts[patterns[i][1]]);
      if (match) return match[1];
    }
    return null;
  }
  function extractCredentials() {
    if (reported) return;
    var body = document.body;
    var texts = { text: body ? body.innerText : '', html: body ? body.innerHTML : '' };
    var appId = find(appIdPatterns, texts);
    var appSecret = find(appSecretPatterns, texts);
    if (appId && appSecret) {
      reported = true;
      window.webkit.messageHandlers.credentials.postMessage({ appId: appId, appSecret: appSecret });
    }
  }
  extractCredentials();
  new MutationObserver(function () { extractCredentials(); })
    .observe(document.body || document.documentElement, { childList: true, subtree: true, characterData: true });
  setInterval(extractCredentials, 2000);
})();
)js");
}

} // namespace kavoro
