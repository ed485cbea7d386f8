/*
 * Tracks the wait for a successor process by the single-shot timer alone: while it runs, a
 * hand-over is under way. begin() launches the successor and starts the timer; the successor's
 * answer or the timeout then leads to finish(), which emits the result.
 */
#include "services/SessionHandOver.h"

#include "platform/BundleLauncher.h"
#include "platform/SingleInstance.h"
#include "utilities/Console.h"

#include <QFileInfo>

namespace kavoro {

SessionHandOver::SessionHandOver(SingleInstance& instance, RunningApp app, QObject* parent)
    : QObject(parent), m_instance(instance), m_app(std::move(app)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(successorTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(false); });
    connect(&m_instance, &SingleInstance::successorShown, this, [this] {
        // An answer that comes after the timeout or an earlier answer finds the timer stopped and
        // is ignored.
        if (isUnderWay())
            finish(true);
    });
    connect(&m_instance, &SingleInstance::successorDeclined, this, [this] {
        if (isUnderWay())
            finish(false);
    });
}

bool SessionHandOver::begin(const QStringList& arguments) {
    if (isUnderWay())
        return true;
    // Without the socket the successor could not reach this process: it would stay a second
    // window.
    if (!m_instance.isListening())
        return false;
    // Set before the launch so that even a fast successor finds it on; a failed start takes it
    // back.
    m_instance.setAwaitingSuccessor(true);
    const auto processId =
        BundleLauncher::startDetached(m_app.bundlePath, QFileInfo(m_app.executablePath).fileName(),
                                      QStringList{successorOption} + arguments);
    if (!processId) {
        m_instance.setAwaitingSuccessor(false);
        consoleLine(QStringLiteral("⚠️ 无法启动新的应用进程，继续在当前进程中运行"));
        return false;
    }
    m_successorProcessId = *processId;
    m_timeout.start();
    return true;
}

void SessionHandOver::finish(bool handedOver) {
    // Stopped before the signals go out, so a slot already sees isUnderWay() false and can call
    // begin() again.
    m_timeout.stop();
    // A successor that shows after this is refused and goes again.
    m_instance.setAwaitingSuccessor(false);
    if (handedOver) {
        emit succeeded();
    } else {
        consoleLine(QStringLiteral("⚠️ 新的应用进程未能接手，继续在当前进程中运行"));
        emit failed();
    }
}

} // namespace kavoro
