// Test entry: a private HOME and settings directory for the whole run, then the Qt
// application object the tests need.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#ifdef KAVORO_UI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/kavoro-tests-XXXXXX"));
    if (!scratch.isValid())
        return 1;
    for (const char* dir : {"home", "config", "cache"})
        QDir(scratch.path()).mkpath(QString::fromLatin1(dir));
    qputenv("HOME", (scratch.path() + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (scratch.path() + QStringLiteral("/cache")).toUtf8());
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
