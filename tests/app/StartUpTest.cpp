// The built app, started as a user starts it: whether signed out or with a restored session,
// its start loads neither the web engine nor an OpenGL driver, since no web page shows yet.
#include "support/DevServiceProcess.h"
#include "support/TestSupport.h"

#include "services/KeychainService.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// The libraries a start must not open: the web engine and its channel, and the OpenGL driver
// (a software rasteriser and its compiler on machines without a GPU).
const QStringList heavyLibraries{QStringLiteral("libQt6WebEngineCore"),
                                 QStringLiteral("libQt6WebChannel"),
                                 QStringLiteral("libkavoro_webengine"),
                                 QStringLiteral("_dri.so"),
                                 QStringLiteral("libLLVM"),
                                 QStringLiteral("libGLX_mesa")};

QStringList openedHeavyLibraries(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    QStringList opened;
    for (const QByteArray& line : maps.readAll().split('\n'))
        for (const QString& library : heavyLibraries)
            if (line.contains(library.toUtf8()) && !opened.contains(library))
                opened.append(library);
    return opened;
}

TEST(StartUp, NoWebEngineAndNoOpenGLUntilAWebPageShows) {
    DevServiceProcess& service = DevServiceProcess::instance();
    KeychainService keychain; // the app's own items, in this run's throw-away keyring
    const struct {
        const char* name;
        bool signedIn;
    } cases[] = {{"signed out", false}, {"restored session", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* item : {"auth_token", "user_id", "display_name"})
            keychain.remove(QString::fromLatin1(item));
        if (c.signedIn) {
            keychain.save(QStringLiteral("auth_token"), service.issueToken(QStringLiteral("u-start")));
            keychain.save(QStringLiteral("user_id"), QStringLiteral("u-start"));
            keychain.save(QStringLiteral("display_name"), QStringLiteral("启动"));
        }
        TemporaryHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        for (const char* name : {"KAVORO_ACCOUNT_ORIGIN", "KAVORO_LOGIN_ORIGIN", "KAVORO_VENDOR_WEBSITE",
                                 "KAVORO_QQ_PLATFORM_ORIGIN", "KAVORO_UPDATE_ORIGIN"})
            env.insert(QString::fromLatin1(name), service.origin());
        const QString socket = home.filePath(QStringLiteral("instance"));
        env.insert(QStringLiteral("KAVORO_INSTANCE_SOCKET"), socket);

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(KAVORO_APP_BUNDLE "/Contents/MacOS/Kavoro"));
        ASSERT_TRUE(app.waitForStarted());
        // The instance listens just before the window is built; then give the window, the
        // session check and the dashboard's first requests their time.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 20s));
        spin(1500ms);
        ASSERT_EQ(app.state(), QProcess::Running);
        EXPECT_EQ(openedHeavyLibraries(app.processId()), QStringList());
        app.kill();
        app.waitForFinished();
    }
    for (const char* item : {"auth_token", "user_id", "display_name"})
        keychain.remove(QString::fromLatin1(item));
}

} // namespace
