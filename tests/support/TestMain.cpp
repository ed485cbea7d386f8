// Test entry: a private HOME and settings directory for the whole run, then the Qt
// application object the tests need.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#ifdef KAVORO_UI_TESTS
#include "ui/Theme.h"
#include "views/web/WebEngineModule.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    // Listing the tests (the build's discovery step) needs no application and no screen.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/kavoro-tests-XXXXXX"));
    if (!scratch.isValid())
        return 1;
    for (const char* dir : {"home", "config", "cache", "data"})
        QDir(scratch.path()).mkpath(QString::fromLatin1(dir));
    qputenv("HOME", (scratch.path() + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (scratch.path() + QStringLiteral("/cache")).toUtf8());
#ifdef KAVORO_UI_TESTS
    // Web pages of this process keep their profile in its own scratch directory.
    qputenv("XDG_DATA_HOME", (scratch.path() + QStringLiteral("/data")).toUtf8());
#endif
    TestApplication app(argc, argv);
#ifdef KAVORO_UI_TESTS
    kavoro::Theme::apply();
    // The built module, loaded as the app loads it; before any test makes a profile of its own,
    // since the module registers the hand-back scheme.
    kavoro::WebEngineModule::setPath(QStringLiteral(KAVORO_WEBENGINE_MODULE));
    if (!kavoro::WebEngineModule::views())
        return 1;
#endif
    return RUN_ALL_TESTS();
}
