/*
 * Wraps one web view and its page behind the WebPage interface. The constructor settles on a
 * profile, the caller's or the shared one, builds the page on it with the caller's hooks and gives
 * it to the view; the destructor takes them down in reverse. Scripts pass through makeScript(),
 * which gives them the same world and frames and leaves only the moment they run to the caller.
 */
#include "webengine/EnginePage.h"

#include "webengine/HandBackSchemeHandler.h"
#include "webengine/SharedProfile.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace kavoro {

namespace {

class HookedPage : public QWebEnginePage {
public:
    HookedPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> acceptNavigation, QObject* parent)
        : QWebEnginePage(profile, parent), m_acceptNavigation(std::move(acceptNavigation)) {}

protected:
    // The navigation type and the main-frame flag are ignored, so the callback is asked about
    // sub-frames too.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return !m_acceptNavigation || m_acceptNavigation(url);
    }

private:
    const std::function<bool(const QUrl&)> m_acceptNavigation;
};

QWebEngineScript makeScript(const QString& name, const QString& source,
                            QWebEngineScript::InjectionPoint injectionPoint) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(injectionPoint);
    script.setRunsOnSubFrames(true);
    // The page's own world: page scripts read the page as the page itself sees it.
    script.setWorldId(QWebEngineScript::MainWorld);
    return script;
}

QString webChannelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Whether `profile` came in null is recorded first, because the variable is overwritten below and
// the destructor must release only what was acquired here.
EnginePage::EnginePage(QWidget* parent, QWebEngineProfile* profile, Hooks hooks)
    : m_sharedProfile(!profile), m_view(new QWebEngineView(parent)) {
    if (m_sharedProfile)
        profile = SharedProfile::acquire();
    HandBackSchemeHandler::installOn(profile);
    // The page is a child of the view, so deleting the view deletes it too.
    m_page = new HookedPage(profile, std::move(hooks.acceptNavigation), m_view);
    if (hooks.background.isValid())
        m_page->setBackgroundColor(hooks.background);
    m_view->setPage(m_page);
    // An empty function would throw when the signal called it, so only set hooks are connected.
    if (hooks.loadFinished)
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, hooks.loadFinished);
    if (hooks.urlChanged)
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_page, hooks.urlChanged);
}

EnginePage::~EnginePage() {
    // The page goes before its profile.
    delete m_view;
    if (m_sharedProfile)
        SharedProfile::release();
}

QWidget* EnginePage::view() const {
    return m_view;
}

QWebEnginePage* EnginePage::page() const {
    return m_page;
}

void EnginePage::load(const QUrl& url) {
    m_page->load(QWebEngineHttpRequest(url));
}

void EnginePage::stop() {
    m_page->triggerAction(QWebEnginePage::Stop);
}

void EnginePage::runJavaScript(const QString& script) {
    m_page->runJavaScript(script);
}

// Each call gives the page a new channel in place of the former one. Scripts inserted here miss a
// document already created, so this belongs before load().
void EnginePage::publish(const QString& name, QObject* object, const QString& bridgeScript) {
    auto* channel = new QWebChannel(m_page);
    channel->registerObject(name, object);
    m_page->setWebChannel(channel, QWebEngineScript::MainWorld);
    // Library and bridge go in as one script, so the bridge always finds the channel class
    // defined.
    m_page->scripts().insert(makeScript(name + QStringLiteral("-bridge"), webChannelLibrary() + bridgeScript,
                                        QWebEngineScript::DocumentCreation));
}

void EnginePage::addScript(const QString& name, const QString& source) {
    m_page->scripts().insert(makeScript(name, source, QWebEngineScript::DocumentReady));
}

} // namespace kavoro
