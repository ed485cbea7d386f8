// The dev service as tests and scripts/run start it: a free port on the first line, ready at
// once, stopped promptly by SIGTERM even while a reply is being held back.
#include "support/DevServiceProcess.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>

using namespace kavoro;

TEST(DevService, PrintsItsPortIsReadyAtOnceAndStopsOnSigterm) {
    QElapsedTimer timer;
    timer.start();
    QProcess service;
    service.start(KAVORO_DEVSERVICE_PATH, {"--port", "0"});
    ASSERT_TRUE(service.waitForReadyRead(5000));
    // A line that is not a number converts to 0, so the next check also refuses output that
    // carries no port.
    const int port = service.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(port));
    ASSERT_TRUE(socket.waitForConnected(1000));
    EXPECT_LT(timer.elapsed(), 1000);

    // A held-back reply does not keep the service from stopping.
    socket.write("POST /__control/reply HTTP/1.1\r\nHost: x\r\nContent-Length: 37\r\n\r\n"
                 "{\"path\":\"/slow\",\"delay_ms\":60000}\r\n\r\n");
    // Waits for the answer to the control request, so that the delay is set before /slow is asked
    // for. The announced 37 bytes are 33 of JSON and the four of the trailing line ends.
    socket.waitForReadyRead(2000);
    QTcpSocket slow;
    slow.connectToHost("127.0.0.1", quint16(port));
    ASSERT_TRUE(slow.waitForConnected(1000));
    slow.write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    slow.flush();
    // Gives the request time to reach the service, so that its reply is being held when SIGTERM
    // arrives.
    test::spin(std::chrono::milliseconds(200));

    timer.restart();
    ::kill(pid_t(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(5000));
    EXPECT_LT(timer.elapsed(), 2000);
    // QProcess reports a process killed by a signal as CrashExit, so this passes only if the
    // service handles SIGTERM and exits by itself.
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
}

TEST(DevService, ControlInterfaceSetsRepliesAndRecordsRequests) {
    auto& dev = test::DevServiceProcess::shared();
    dev.setReply({.path = "/api/v1/x",
                  .method = "GET",
                  .status = 503,
                  .headers = {{"X-Test", "1"}},
                  .body = QByteArray("\x00\xff", 2),
                  .times = 1});
    int status = 0;
    EXPECT_EQ(dev.fetch("/api/v1/x?a=1", &status), QByteArray("\x00\xff", 2));
    EXPECT_EQ(status, 503);
    dev.fetch("/api/v1/x", &status);
    EXPECT_EQ(status, 404) << "a reply set for one request is used once";

    // Both requests are recorded, the one answered with 404 too. They are found by path alone,
    // with the query kept apart.
    const auto requests = dev.requests("/api/v1/x");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "a=1");
    EXPECT_TRUE(requests[0].headers.contains("host"));
    // The service is shared, so the recorded requests are cleared rather than left behind.
    dev.reset();
    EXPECT_TRUE(dev.requests().isEmpty());
}
