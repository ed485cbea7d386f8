#pragma once

#include "views/web/WebEngineViews.h"

namespace kavoro {

// The module's side of the web views: the x-kavoro scheme registered before the first profile,
// and the pages.
class EngineViews : public WebEngineViews {
public:
    EngineViews();

    std::unique_ptr<WebPage> makePage(QWidget* parent, QWebEngineProfile* profile,
                                      WebPage::Hooks hooks) override;
};

} // namespace kavoro
