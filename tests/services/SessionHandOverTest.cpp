#include "services/SessionHandOver.h"

#include "platform/SingleInstance.h"
#include "support/SuccessorStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <signal.h>

using namespace kavoro;
using namespace kavoro::test;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as empty, so polling may start before the successor has
// created it.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SessionHandOver, TheAppGoesOnlyOnceItsSuccessorHasTakenItsPlace) {
    const struct {
        const char* name;
        const char* mode;
        bool handedOver;
        QByteArray successorSays;
    } cases[] = {
        {"the successor shows", "--take-over", true, "granted\nlistening\n"},
        {"the successor has no session to show", "--decline", false, "declined\n"},
        // Turned away when it comes after the wait: the app has its own main view by then.
        {"the successor comes too late", "--take-over=1500", false, "refused\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome dir;
        const QString socket = dir.filePath("kavoro.sock");
        const QString output = dir.filePath("successor.out");
        SingleInstance instance(socket);
        ASSERT_TRUE(instance.listen());
        SessionHandOver handOver(instance,
                                 successorStandIn(dir, socket, QString::fromLatin1(c.mode), output));
        // The late case passes 1500 against this 500, so failed() is due before that successor
        // asks for the place.
        handOver.setTimeout(500);
        QSignalSpy succeeded(&handOver, &SessionHandOver::succeeded);
        QSignalSpy failed(&handOver, &SessionHandOver::failed);

        ASSERT_TRUE(handOver.begin({QStringLiteral("--window-placement=1,2,900,600")}));
        EXPECT_TRUE(handOver.isUnderWay());
        EXPECT_GT(handOver.successorProcessId(), 1);
        // Either signal ends the wait, so a wrong outcome shows in the counts below and not as a
        // timeout.
        ASSERT_TRUE(waitUntil([&] { return succeeded.count() + failed.count() > 0; }, 10s));
        EXPECT_EQ(succeeded.count(), c.handedOver ? 1 : 0);
        EXPECT_EQ(failed.count(), c.handedOver ? 0 : 1);
        EXPECT_FALSE(handOver.isUnderWay());
        EXPECT_EQ(instance.isListening(), !c.handedOver);
        // The successor writes on its own schedule, in the late case after failed() has fired, so
        // the file is polled rather than read once.
        EXPECT_TRUE(waitUntil([&] { return contents(output) == c.successorSays; }, 10s))
            << contents(output).constData();
        // Leaves time for a stray second signal: the sum must stay 1, so neither a repeat nor the
        // opposite signal may follow.
        spin(100ms);
        EXPECT_EQ(succeeded.count() + failed.count(), 1);

        // kill() treats 0 and negative ids as groups of processes, and 1 is the init process,
        // hence the bound.
        if (const qint64 successor = handOver.successorProcessId(); successor > 1 && c.handedOver)
            ::kill(pid_t(successor), SIGTERM);
    }
}

TEST(SessionHandOver, NothingStartsWhereNoSuccessorCouldTakeOver) {
    TemporaryHome dir;
    const QString socket = dir.filePath("kavoro.sock");
    const struct {
        const char* name;
        bool listening;
        RunningApp app;
    } cases[] = {
        {"no executable in the bundle",
         true,
         {dir.filePath("Missing.app"), dir.filePath("Missing.app/Contents/MacOS/Kavoro"), 1234}},
        // A successor could not reach this process: it would stay as a second window.
        {"this process is not the instance", false,
         successorStandIn(dir, socket, QStringLiteral("--take-over"), dir.filePath("successor.out"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstance instance(socket);
        if (c.listening)
            ASSERT_TRUE(instance.listen());
        SessionHandOver handOver(instance, c.app);
        EXPECT_FALSE(handOver.begin({}));
        EXPECT_FALSE(handOver.isUnderWay());
        EXPECT_FALSE(instance.isAwaitingSuccessor());
        EXPECT_EQ(handOver.successorProcessId(), 0);
    }
    // A successor started by mistake needs a moment to write its file; a check made at once could
    // miss it.
    spin(300ms);
    EXPECT_FALSE(QFile::exists(dir.filePath("successor.out")));
}

} // namespace
