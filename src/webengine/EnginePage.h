#pragma once

#include "views/web/WebEngineViews.h"

class QWebEngineView;

namespace kavoro {

// A web view and its page, with the hooks of the view that shows it.
class EnginePage : public WebPage {
public:
    // `profile` null: the shared profile, held while this page stands.
    EnginePage(QWidget* parent, QWebEngineProfile* profile, Hooks hooks);
    ~EnginePage() override;

    QWidget* view() const override;
    QWebEnginePage* page() const override;
    void load(const QUrl& url) override;
    void stop() override;
    void runJavaScript(const QString& script) override;
    void publish(const QString& name, QObject* object, const QString& bridgeScript) override;
    void addScript(const QString& name, const QString& source) override;

private:
    bool m_sharedProfile;
    QWebEngineView* m_view;
    QWebEnginePage* m_page;
};

} // namespace kavoro
