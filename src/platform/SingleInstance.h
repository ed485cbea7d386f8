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

    // "kavoro.sock" in $XDG_RUNTIME_DIR when that is a directory private to this user, else in
    // a private directory below the user's cache directory (created 0700). Empty when neither
    // is private: the app then runs alone, never on a socket others could have placed.
    static QString defaultSocketPath();
    // True when `path` is a real directory (no link) owned by this user that no one else can
    // read, write or enter.
    static bool isPrivateDirectory(const QString& path);

    QString socketPath() const { return m_socketPath; }

    // Hands `urls` (possibly none: just bring the window forward) to the running instance.
    // True when a running instance took the message; false when none is listening or the
    // listener is not this user (the URLs may carry a session token: they stay here).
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
