/*
 * Hands out the module's pages through one C function, whose first call builds the static
 * EngineViews and so registers the URL scheme before that object makes a page.
 */
#include "webengine/EngineViews.h"

#include "webengine/EnginePage.h"
#include "webengine/HandBackSchemeHandler.h"

namespace kavoro {

EngineViews::EngineViews() {
    HandBackSchemeHandler::registerScheme();
}

std::unique_ptr<WebPage> EngineViews::makePage(QWidget* parent, QWebEngineProfile* profile,
                                               WebPage::Hooks hooks) {
    return std::make_unique<EnginePage>(parent, profile, std::move(hooks));
}

} // namespace kavoro

extern "C" Q_DECL_EXPORT kavoro::WebEngineViews* kavoroWebEngineViews() {
    static kavoro::EngineViews views;
    return &views;
}
