#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace kavoro {

// One web page in a web view, made by the web engine module. Destroying it destroys the view
// and the page, and lets go of the profile it used.
class WebPage {
public:
    struct Hooks {
        std::function<bool(const QUrl&)> acceptNavigation; // null: every navigation loads
        std::function<void(bool ok)> loadFinished;
        std::function<void(const QUrl&)> urlChanged;
        QColor background; // invalid: the engine's own
    };

    virtual ~WebPage() = default;

    virtual QWidget* view() const = 0;
    virtual QWebEnginePage* page() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;
    virtual void runJavaScript(const QString& script) = 0;
    // Publishes `object` as `name` through a web channel; `bridgeScript` runs in every frame at
    // document creation, after the channel's own script library.
    virtual void publish(const QString& name, QObject* object, const QString& bridgeScript) = 0;
    // `source` runs in every frame, in the page's own world, once the document is parsed.
    virtual void addScript(const QString& name, const QString& source) = 0;
};

// What the web engine module offers. The module alone links the web engine, so a start that
// shows no web page loads none of it.
class WebEngineViews {
public:
    virtual ~WebEngineViews() = default;

    // `profile` null: the app's profile on disk, shared by the pages that stand at a time and
    // freed with the last of them.
    virtual std::unique_ptr<WebPage> makePage(QWidget* parent, QWebEngineProfile* profile,
                                              WebPage::Hooks hooks) = 0;
};

// The module's entry point, resolved by name.
using WebEngineViewsEntry = WebEngineViews* (*)();
inline constexpr const char* webEngineViewsEntryName = "kavoroWebEngineViews";

} // namespace kavoro
