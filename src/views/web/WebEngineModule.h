#pragma once

#include <QString>

namespace kavoro {

class WebEngineViews;

// Loads the web engine module the first time a web page is about to be shown. Until then the
// process has neither the web engine nor OpenGL: most starts show no web page.
class WebEngineModule {
public:
    // The module's file; by default PlugIns/ of the bundle the executable runs from.
    static void setPath(const QString& path);
    static QString path();
    // The module's views, loading it on the first call; null when it cannot be loaded (the
    // reason is logged). Must run on the main thread, after the application object exists.
    static WebEngineViews* views();
    // Whether views() has run in this process: the engine and OpenGL are then here to stay.
    static bool hasLoaded();
};

} // namespace kavoro
