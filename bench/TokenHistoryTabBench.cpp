// The token page's switch to the history tab with a ledger of 100,000 entries, loaded through
// the controller from a loopback reply, against the same switch with a ledger of 3 entries
// (the floor), in turns. It prints the switch (the tab built, laid out and painted; limit
// 50 ms) and what the tab holds in memory.
#include "WidgetsBenchApp.h"
#include "services/APIService.h"
#include "services/KeychainService.h"
#include "services/TokenAPIService.h"
#include "ui/Theme.h"
#include "viewmodels/TokenViewModel.h"
#include "views/token/TokenOverviewView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "BenchMeasures.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavoro;

namespace {

constexpr int entries = 100000;
// The small ledger goes through the same page and the same clicks, so its time is the part of a
// switch that does not depend on the number of entries.
constexpr int floorEntries = 3;

// Builds the reply in the service's envelope, with the page size equal to the count so that one
// request brings the whole ledger.
QByteArray ledger(int count) {
    static const char* types[] = {"purchase", "consume", "refund", "bonus"};
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // Values follow from the index, so each run gets the same data. Entries with i % 4 == 1
        // are the consume type and have a negative amount. Entry 59 gets type bonus, amount 59,
        // day 1 + 59 % 28 = 4 and minute 59, both padded to two digits.
        list.append(QJsonObject{
            {"id", QStringLiteral("t-%1").arg(i)},
            {"type", QString::fromLatin1(types[i % 4])},
            {"amount", i % 4 == 1 ? -(i % 5000) : i % 5000},
            {"balance", 1000000 + i},
            {"description", QStringLiteral("调用 Program %1 的对话接口").arg(i % 200)},
            {"createdAt", QStringLiteral("2024-05-%1 08:%2:00")
                              .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                              .arg(i % 60, 2, 10, QLatin1Char('0'))},
        });
    }
    const QJsonObject data{{"transactions", list}, {"total", count}, {"page", 1}, {"pageSize", count}};
    return QJsonDocument(QJsonObject{{"code", 0}, {"message", "ok"}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

// Answers every request with the envelope in `body`, then closes.
class LedgerServer : public QTcpServer {
public:
    // Must be set before the first request; the handler reads it for each reply.
    QByteArray body;

protected:
    // Takes the raw descriptor instead of letting QTcpServer queue a pending connection, so each
    // connection answers for itself through its own signals.
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray request = socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            // The ledger for its path; every other request fails, as if the service were down.
            const QByteArray reply = request.contains("/token/transactions") ? body : QByteArray("{}");
            socket->write(QByteArray(request.contains("/token/transactions") ? "HTTP/1.1 200 OK"
                                                                             : "HTTP/1.1 500 Down") +
                          "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                          "Content-Length: " +
                          QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
            // Closes only after the queued bytes have been written, so a reply of many megabytes
            // still goes out whole.
            socket->disconnectFromHost();
        });
        // The signal comes from the socket itself, so deletion has to wait until control is back
        // in the event loop.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// This covers the whole process, with both pages in it, so main uses only differences between
// readings.
double rssMegabytes() {
    return bench::memoryMegabytes("status", "VmRSS");
}

// processEvents returns as soon as nothing is pending, so the loop calls it again until the time
// is up. Timers that fall due in that span still run.
void processFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

// Members are declared in the order they depend on each other. Destruction runs backwards, so the
// view goes first and the server last.
struct Page {
    LedgerServer server;
    KeychainService keychain{QStringLiteral("com.kavoro.bench.history")};
    std::unique_ptr<APIService> api;
    std::unique_ptr<TokenAPIService> tokens;
    std::shared_ptr<TokenViewModel> vm;
    std::unique_ptr<TokenOverviewView> view;

    // Returns only when the ledger is loaded and the page has been shown and settled. The server
    // runs in this thread, so the event loops here serve the replies as well as the client.
    explicit Page(int count) {
        server.body = ledger(count);
        // No port is given, so the system picks a free one, and serverPort() below is valid only
        // after this call.
        server.listen(QHostAddress::LocalHost);
        api = std::make_unique<APIService>(
            QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server.serverPort()), keychain);
        tokens = std::make_unique<TokenAPIService>(*api);
        vm = std::make_shared<TokenViewModel>(*tokens);
        bool done = false;
        // The lambda is a temporary that is gone after this statement, while the coroutine may
        // still be suspended. Its data is therefore passed as parameters, which the coroutine
        // keeps.
        [[maybe_unused]] auto load = [](std::shared_ptr<TokenViewModel> vm, bool* done) -> QCoro::Task<void> {
            co_await vm->loadTransactions();
            *done = true;
        }(vm, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        view = std::make_unique<TokenOverviewView>(vm, keychain, QStringLiteral("http://127.0.0.1:1/v1"));
        view->resize(900, 700);
        view->show();
        // The page loads again when it is shown; the switches are timed after that load.
        processFor(50);
        while (vm->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        processFor(50);
    }

    // One switch from the purchase tab to the history tab, in milliseconds.
    double switchToHistory() {
        // Going back to the first tab makes each call a real switch. Clicking the history tab
        // while it is already open would time next to nothing.
        view->tabButtons()[0]->click();
        // Leaves time for the work of the first switch to end before the clock starts.
        processFor(30);
        QElapsedTimer clock;
        clock.start();
        view->tabButtons()[1]->click();
        // Runs the layout and other events the click has queued; repaint() then draws at once
        // instead of queuing a paint, so drawing falls inside the measured time.
        QCoreApplication::processEvents();
        view->repaint();
        return clock.nsecsElapsed() / 1e6;
    }
};

} // namespace

int main(int argc, char** argv) {
    bench::WidgetsBenchApp app(argc, argv);

    // The small page is built first, so costs shared by both pages are already in the first memory
    // reading and are not charged to the large ledger.
    Page floor(floorEntries);
    const double rssBefore = rssMegabytes();
    Page page(entries);
    const double rssLoaded = rssMegabytes();
    // A failed load would leave a short list and a fast switch, so the run stops here instead of
    // reporting a good time.
    if (page.vm->transactions().size() != entries) {
        std::printf("the ledger did not load: %lld entries\n", qlonglong(page.vm->transactions().size()));
        return 1;
    }
    std::vector<double> floors, switches;
    double rssShown = 0;
    for (int round = 0; round < 5; ++round) {
        floors.push_back(floor.switchToHistory());
        switches.push_back(page.switchToHistory());
        // Keeps the peak over the rounds, as the reading may fall between switches.
        rssShown = std::max(rssShown, rssMegabytes());
        std::printf("round %d: switch %.1f ms, floor %.1f ms\n", round + 1, switches.back(), floors.back());
    }
    const double ms = bench::median(switches);
    const double floorMs = bench::median(floors);
    // Only the large ledger's median decides. The floor and the ratio are printed for comparison.
    const bool holds = ms <= 50;
    std::printf(
        "switch to the history tab at %d entries: %.1f ms, %d entries %.1f ms, ratio %.1f (limit 50 ms) %s\n",
        entries, ms, floorEntries, floorMs, ms / floorMs, holds ? "holds" : "EXCEEDED");
    std::printf("memory: ledger loaded +%.0f MB, history tab shown +%.0f MB more\n", rssLoaded - rssBefore,
                rssShown - rssLoaded);
    return holds ? 0 : 1;
}
