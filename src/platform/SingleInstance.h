#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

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

    // The hand-over of the running app to a fresh process of it. The fresh one, once its
    // window shows, asks the running one to make way; the running one that awaits it stops
    // listening before it answers, so the fresh one can listen in its place.
    enum class TakeOver {
        Granted,    // the running instance has stopped listening and goes
        Refused,    // the running instance no longer waits for this process
        NoInstance, // nobody listens: this process is on its own
    };
    static constexpr int takeOverTimeoutMs = 10000;
    TakeOver takeOver(int timeoutMs = takeOverTimeoutMs);
    // The fresh process will not take over (it has no window to offer). False when no instance
    // listens.
    bool declineTakeOver(int timeoutMs = takeOverTimeoutMs);
    bool isListening() const;
    // While true, a fresh process's take-over is granted (once) and a decline reported.
    void setAwaitingSuccessor(bool awaiting) { m_awaitingSuccessor = awaiting; }
    bool isAwaitingSuccessor() const { return m_awaitingSuccessor; }

signals:
    // Another process was started with these arguments.
    void messageReceived(const QStringList& urls);
    // The awaited fresh process shows its window; this one no longer listens.
    void successorShown();
    // The awaited fresh process will not take over.
    void successorDeclined();

private:
    void acceptConnection();
    // Sends `message` to the running instance and returns its answer (empty when it gave
    // none in time); nothing when no instance of this user listens.
    std::optional<QByteArray> exchange(const QByteArray& message, int timeoutMs);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    bool m_awaitingSuccessor = false;
};

} // namespace kavoro
