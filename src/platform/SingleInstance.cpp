#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace kavoro {

namespace {

// Wire format: one UTF-8 argument per line, an empty line ends the message; the listener
// answers "ok\n" once it has taken the message.
constexpr char terminator = '\n';
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("kavoro.sock"));
    return QDir::temp().filePath(QStringLiteral("kavoro-%1.sock").arg(getuid()));
}

bool SingleInstance::forward(const QStringList& urls, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString& url : urls) {
        QByteArray line = url.toUtf8();
        line.replace('\n', QByteArray()); // a line break would split the argument
        if (line.isEmpty())
            continue;
        message += line + terminator;
    }
    message += terminator;
    socket.write(message);
    socket.waitForBytesWritten(timeoutMs);
    // A running instance that is busy may answer late; it still reads the message once its
    // event loop runs, so a missing answer does not make this process a second instance.
    QByteArray reply;
    while (!reply.contains(terminator) && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return true;
}

bool SingleInstance::listen() {
    if (m_server)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        // Nobody answered on it (forward() failed before), so the socket is a leftover.
        QLocalServer::removeServer(m_socketPath);
        if (!server->listen(m_socketPath)) {
            delete server;
            return false;
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf(QByteArray(2, terminator));
            const bool emptyMessage = buffer->startsWith(terminator);
            if (end < 0 && !emptyMessage)
                return;
            const QByteArray body = emptyMessage ? QByteArray() : buffer->left(end);
            buffer->clear();
            QStringList urls;
            for (const QByteArray& line : body.split(terminator))
                if (!line.isEmpty())
                    urls.append(QString::fromUtf8(line));
            socket->write(acknowledgement);
            socket->flush();
            emit messageReceived(urls);
        });
    }
}

} // namespace kavoro
