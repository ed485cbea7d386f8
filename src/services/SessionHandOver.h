#pragma once

#include "services/RunningApp.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kavoro {

class SingleInstance;

// Hands the signed-in app over to a fresh process of itself that restores the stored session,
// so what a web sign-in loaded into this process (the web engine cannot be unloaded) goes
// with it. The fresh process shows its window, then takes this process's place on the
// single-instance socket; only then does this one go. Whatever fails before that leaves this
// process as it was, and a fresh process that comes too late is turned away.
class SessionHandOver : public QObject {
    Q_OBJECT

public:
    // The option that makes a start of the app the successor of a running one.
    static constexpr QLatin1StringView successorOption{"--successor"};
    static constexpr int successorTimeoutMs = 10000;

    // `app`: the bundle and executable to start; `instance`: this process's listening instance.
    SessionHandOver(SingleInstance& instance, RunningApp app, QObject* parent = nullptr);

    bool isUnderWay() const { return m_timeout.isActive(); }
    // The process id of the last successor started, 0 before.
    qint64 successorProcessId() const { return m_successorProcessId; }

    // Starts the successor with `arguments` (the successor option added) and waits for it.
    // False, with nothing started, when this process is not the listening instance or the
    // successor cannot be started.
    bool begin(const QStringList& arguments);

    // How long the successor has to show its window; tests shorten it.
    void setTimeout(int milliseconds) { m_timeout.setInterval(milliseconds); }

signals:
    // The successor shows its window and listens in this process's place: this one goes.
    void succeeded();
    // The successor declined or did not show in time: this process carries on.
    void failed();

private:
    void finish(bool handedOver);

    SingleInstance& m_instance;
    RunningApp m_app;
    QTimer m_timeout;
    qint64 m_successorProcessId = 0;
};

} // namespace kavoro
