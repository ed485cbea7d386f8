// The built app signed in through the web login on a real X server: the signed-in app goes on
// in a fresh process (which holds no web engine), at the old window's place, with one window
// left, the keyboard in it and the main view signed in, and without a blank gap between the
// two windows. Its own session bus and keyring, so no other test's session items reach it.
#include "support/DevServiceProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateX11.h"
#include "support/TestSupport.h"
#include "support/WindowTimeline.h"

#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>
#include <unistd.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

TEST(SignInHandOver, AWebSignInGoesOnInAFreshProcessAtTheOldWindowsPlace) {
    DevServiceProcess& service = DevServiceProcess::shared();
    TemporaryHome home;
    PrivateSessionBus session(home, PrivateSessionBus::Keyring::unlocked);
    ASSERT_TRUE(session.ready()) << "no private keyring";
    const PrivateX11 x11(QStringLiteral("1280x900x24"));
    const QString display = x11.display();
    ASSERT_FALSE(display.isEmpty()) << "no display";
    WindowTimeline timeline(display.toLocal8Bit().constData());
    ASSERT_TRUE(timeline.ready()) << "no damage reports";

    QProcessEnvironment env = session.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    for (const char* name : {"KAVORO_ACCOUNT_ORIGIN", "KAVORO_LOGIN_ORIGIN", "KAVORO_VENDOR_WEBSITE",
                             "KAVORO_QQ_PLATFORM_ORIGIN", "KAVORO_UPDATE_ORIGIN"})
        env.insert(QString::fromLatin1(name), service.origin());
    const QString socket = home.filePath(QStringLiteral("instance"));
    env.insert(QStringLiteral("KAVORO_INSTANCE_SOCKET"), socket);

    const auto xdotool = [&](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    const auto appWindows = [&] {
        timeline.poll();
        const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Kavoro$")});
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    };
    // x, y, width, height of a window as the X server has it.
    const auto geometryOf = [&](const QString& window) {
        QProcess info;
        info.setProcessEnvironment(env);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        info.waitForFinished(10000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QList<int> values;
        for (const char* field : {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"}) {
            const auto match =
                QRegularExpression(QString::fromLatin1(field) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
            values.append(match.hasMatch() ? match.captured(1).toInt() : -1);
        }
        return values;
    };

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(KAVORO_APP_BUNDLE "/Contents/MacOS/Kavoro"));
    ASSERT_TRUE(first.waitForStarted());
    QStringList windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = appWindows()).size() == 1; }, 30s));
    const QString oldWindow = windows.first();

    // Somewhere else than where a window starts, and another size.
    const QList<int> placed{123, 77, 1010, 690};
    xdotool(
        {QStringLiteral("windowmove"), oldWindow, QString::number(placed[0]), QString::number(placed[1])});
    xdotool(
        {QStringLiteral("windowsize"), oldWindow, QString::number(placed[2]), QString::number(placed[3])});
    ASSERT_TRUE(waitUntil([&] { return geometryOf(oldWindow) == placed; }, 10s));
    spin(300ms);

    // The sign-in as typed: the welcome page's button, then phone, password and Enter.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), oldWindow});
    spin(300ms);
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    ASSERT_TRUE(waitUntil(
        [&] {
            timeline.poll();
            return !service.requests(QStringLiteral("/authorize")).isEmpty();
        },
        30s));
    spin(1500ms); // the page's form, ready for the keyboard
    for (const QStringList& keys : {QStringList{QStringLiteral("key"), QStringLiteral("Tab")},
                                    QStringList{QStringLiteral("type"), QStringLiteral("13912345678")},
                                    QStringList{QStringLiteral("key"), QStringLiteral("Tab")},
                                    QStringList{QStringLiteral("type"), QStringLiteral("any password")},
                                    QStringList{QStringLiteral("key"), QStringLiteral("Return")}})
        xdotool(keys);
    const WindowTimeline::Clock::time_point entered = WindowTimeline::Clock::now();

    // The first process goes by itself once the fresh one shows.
    ASSERT_TRUE(waitUntil(
        [&] {
            timeline.poll();
            return first.state() == QProcess::NotRunning;
        },
        60s))
        << "the signed-in app stayed in its first process";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    spin(1000ms);

    windows = appWindows();
    ASSERT_EQ(windows.size(), 1) << qPrintable(windows.join(QLatin1Char(' ')));
    const QString newWindow = windows.first();
    const qint64 successor = xdotool({QStringLiteral("getwindowpid"), newWindow}).toLongLong();
    ASSERT_GT(successor, 1);
    // Not this test's child: ended by hand, whatever the checks below find.
    const std::unique_ptr<void, std::function<void(void*)>> endSuccessor(
        reinterpret_cast<void*>(1), [&](void*) {
            ::kill(pid_t(successor), SIGTERM);
            waitUntil([&] { return ::kill(pid_t(successor), 0) != 0; }, 10s);
        });
    EXPECT_NE(successor, first.processId());
    EXPECT_EQ(geometryOf(newWindow), placed);
    EXPECT_EQ(xdotool({QStringLiteral("getwindowfocus")}), newWindow);
    // It restored the session the web sign-in stored: its token checked, its dashboard asked.
    bool signedIn = false;
    for (const auto& request : service.requests(QStringLiteral("/auth/verify")))
        signedIn =
            signedIn ||
            request.headers.value(QStringLiteral("authorization")).startsWith(QStringLiteral("Bearer "));
    EXPECT_TRUE(signedIn);
    EXPECT_FALSE(service.requests(QStringLiteral("/api/v1/token/balance")).isEmpty());
    // It is the instance now.
    EXPECT_TRUE(SingleInstance(socket).forward({}));
    spin(500ms);
    EXPECT_EQ(appWindows(), QStringList{newWindow});

    // The old window went only once the new one had painted.
    const WindowTimeline::Window before = timeline.window(oldWindow.toUInt());
    const WindowTimeline::Window after = timeline.window(newWindow.toUInt());
    ASSERT_TRUE(before.unmapped && after.mapped && after.painted);
    const auto since = [&](WindowTimeline::Clock::time_point at, WindowTimeline::Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(at - from).count();
    };
    const double blank = since(*after.painted, *before.unmapped);
    std::printf("hand-over: from Enter on the sign-in page, new window mapped %.1f ms, painted %.1f ms, "
                "old window unmapped %.1f ms (blank %.1f ms)\n",
                since(*after.mapped, entered), since(*after.painted, entered),
                since(*before.unmapped, entered), std::max(0.0, blank));
    EXPECT_LE(blank, 150.0);
}

} // namespace
