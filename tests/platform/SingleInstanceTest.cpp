#include "platform/SingleInstance.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

using kavoro::SingleInstance;
using kavoro::test::waitUntil;

namespace {

struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray output;

    void start(const QStringList& arguments) {
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput,
                         [this] { output += process->readAllStandardOutput(); });
        process->start(QStringLiteral(KAVORO_INSTANCE_PROBE_PATH), arguments);
        ASSERT_TRUE(process->waitForStarted());
    }
    ~Probe() {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
};

TEST(SingleInstance, ASecondProcessForwardsItsURLsToTheRunningOneAndExits) {
    kavoro::test::TemporaryHome dir;
    const QString socket = dir.filePath("kavoro.sock");

    Probe first;
    first.start({socket});
    ASSERT_TRUE(waitUntil([&] { return first.output.contains("listening\n"); })) << first.output.constData();

    const QString handBack = QStringLiteral("x-kavoro://auth?token=a%2Bb&user_id=u1&display_name=%E7%94%A8");
    Probe second;
    second.start({socket, handBack, QStringLiteral("x-kavoro://auth?token=2&user_id=u2")});
    ASSERT_TRUE(waitUntil([&] { return second.process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_EQ(second.output, QByteArray("forwarded\n"));

    ASSERT_TRUE(waitUntil([&] { return first.output.count("received ") == 2; })) << first.output.constData();
    EXPECT_TRUE(first.output.contains("message 2\nreceived " + handBack.toUtf8() +
                                      "\nreceived x-kavoro://auth?token=2&user_id=u2\n"))
        << first.output.constData();
    EXPECT_EQ(first.process->state(), QProcess::Running);

    // Without a URL the second start only brings the window forward.
    Probe third;
    third.start({socket});
    ASSERT_TRUE(waitUntil([&] { return first.output.contains("message 0\n"); })) << first.output.constData();
    ASSERT_TRUE(waitUntil([&] { return third.process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(third.output, QByteArray("forwarded\n"));
}

TEST(SingleInstance, OnlyThisUserCanReachTheSocket) {
    kavoro::test::TemporaryHome dir;
    SingleInstance instance(dir.filePath("kavoro.sock"));
    ASSERT_TRUE(instance.listen());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(instance.socketPath()).permissions() & others, QFileDevice::Permissions());
}

TEST(SingleInstance, WithNobodyListeningTheProcessTakesOverEvenALeftoverSocket) {
    kavoro::test::TemporaryHome dir;
    const QString socket = dir.filePath("kavoro.sock");
    {
        // A process that died without cleaning up leaves its socket file behind.
        SingleInstance crashed(socket);
        ASSERT_TRUE(crashed.listen());
    }
    dir.write("kavoro.sock", "");
    SingleInstance instance(socket);
    EXPECT_FALSE(instance.forward({QStringLiteral("x-kavoro://auth?token=1&user_id=1")}, 500));
    ASSERT_TRUE(instance.listen());

    QSignalSpy received(&instance, &SingleInstance::messageReceived);
    Probe other;
    other.start({socket, QStringLiteral("x-kavoro://auth?token=1&user_id=1")});
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              QStringList{QStringLiteral("x-kavoro://auth?token=1&user_id=1")});
    ASSERT_TRUE(waitUntil([&] { return other.process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(other.output, QByteArray("forwarded\n"));
}

} // namespace
