#include "platform/SingleInstance.h"

#include "platform/InstanceMessage.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kavoro {

namespace {

// The listener answers "ok\n" once it has taken the message.
constexpr char terminator = '\n';
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
const QByteArray refusal = QByteArrayLiteral("no\n");

// The hand-over's two messages. Forwarded arguments never start with a dash (the app drops
// options before it forwards), so no URL reads as one of them.
const QString takeOverMessage = QStringLiteral("--take-over");
const QString declineMessage = QStringLiteral("--decline-take-over");

const QString socketName = QStringLiteral("kavoro.sock");

// The user on the other end of a connected local socket.
bool peerIsThisUser(qintptr descriptor) {
#ifdef __APPLE__
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(descriptor), &uid, &gid) != 0)
        return false;
    return uid == getuid();
#else
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
#endif
}

// Creates `path` 0700 if missing; narrows it to 0700 when it is this user's own directory but
// open to others. Works on the opened directory so a link swapped in cannot redirect it.
void makePrivateDirectory(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == getuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    ::close(fd);
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDirectory(runtime))
        return QDir(runtime).filePath(socketName);
    // Never the shared temporary directory: another user could listen there first.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString directory = QDir(cache).filePath(QStringLiteral("kavoro-runtime"));
    makePrivateDirectory(directory);
    if (!isPrivateDirectory(directory))
        return {};
    return QDir(directory).filePath(socketName);
}

bool SingleInstance::isPrivateDirectory(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

std::optional<QByteArray> SingleInstance::exchange(const QByteArray& message, int timeoutMs) {
    if (m_socketPath.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    if (!peerIsThisUser(socket.socketDescriptor()))
        return std::nullopt;
    socket.write(message);
    socket.waitForBytesWritten(timeoutMs);
    QByteArray reply;
    while (!reply.contains(terminator) && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return reply.left(reply.indexOf(terminator) + 1);
}

bool SingleInstance::forward(const QStringList& urls, int timeoutMs) {
    // A running instance that is busy may answer late; it still reads the message once its
    // event loop runs, so a missing answer does not make this process a second instance.
    return exchange(InstanceMessage::encode(urls), timeoutMs).has_value();
}

SingleInstance::TakeOver SingleInstance::takeOver(int timeoutMs) {
    const auto reply = exchange(InstanceMessage::encode({takeOverMessage}), timeoutMs);
    if (!reply)
        return TakeOver::NoInstance;
    // No answer in time counts as a refusal: the running instance keeps its window then.
    return *reply == acknowledgement ? TakeOver::Granted : TakeOver::Refused;
}

bool SingleInstance::declineTakeOver(int timeoutMs) {
    return exchange(InstanceMessage::encode({declineMessage}), timeoutMs).has_value();
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::listen() {
    if (isListening())
        return true;
    if (m_socketPath.isEmpty())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    }
    if (!m_server->listen(m_socketPath)) {
        // Nobody answered on it (forward() failed before), so the socket is a leftover.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath))
            return false;
    }
    return true;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto message = std::make_shared<InstanceMessage>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, message] {
            const auto urls = message->append(socket->readAll());
            if (!urls)
                return;
            if (*urls == QStringList{takeOverMessage}) {
                if (!m_awaitingSuccessor) {
                    socket->write(refusal);
                    socket->flush();
                    return;
                }
                m_awaitingSuccessor = false;
                // Before the answer: the successor listens as soon as it has it. The
                // accepted sockets are the server's children and stay open.
                m_server->close();
                socket->write(acknowledgement);
                socket->flush();
                emit successorShown();
                return;
            }
            socket->write(acknowledgement);
            socket->flush();
            if (*urls == QStringList{declineMessage}) {
                if (std::exchange(m_awaitingSuccessor, false))
                    emit successorDeclined();
                return;
            }
            emit messageReceived(*urls);
        });
    }
}

} // namespace kavoro
