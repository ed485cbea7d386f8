#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace kavoro {

// One running app per user: the first process listens on a local socket that only this user
// can reach; a later process hands its URL arguments to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/kavoro.sock (a directory private to the user), else a per-user name in
    // the temporary directory.
    static QString defaultSocketPath();

    QString socketPath() const { return m_socketPath; }

    // Hands `urls` (possibly none: just bring the window forward) to the running instance.
    // True when a running instance took the message; false when none is listening.
    bool forward(const QStringList& urls, int timeoutMs = 3000);

    // Becomes the running instance. A socket left behind by a process that is gone is
    // replaced. False when the socket cannot be listened on.
    bool listen();

signals:
    // Another process was started with these arguments.
    void messageReceived(const QStringList& urls);

private:
    void acceptConnection();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace kavoro
