#pragma once

// The application of a benchmark that shows widgets: the offscreen platform unless one is
// named, the app's own theme, and unbuffered output so figures show while the run goes on.
#include "ui/Theme.h"

#include <QApplication>

#include <cstdio>

namespace kavoro::bench {

class WidgetsBenchApp : public QApplication {
public:
    WidgetsBenchApp(int& argc, char** argv) : QApplication(offscreenUnlessNamed(argc), argv) {
        Theme::apply();
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }

private:
    // Runs before the application object is made, which reads the platform's name.
    static int& offscreenUnlessNamed(int& argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

} // namespace kavoro::bench
