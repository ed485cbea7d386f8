/*
 * Starts a dbus-daemon from a configuration written to the scratch directory and, on request, a
 * gnome-keyring-daemon on that bus. The environment is built up along the way: the bus address
 * comes first, then the keyring's directories, and only then is it handed to the keyring and to
 * the gdbus queries. The object counts as ready only when the last step asked for has succeeded;
 * an early return leaves it not ready.
 */
#include "support/PrivateSessionBus.h"

#include <QDir>
#include <QFile>

namespace kavoro::test {

PrivateSessionBus::PrivateSessionBus(const TemporaryHome& scratch, Keyring keyring) {
    const QString socket = scratch.filePath(QStringLiteral("bus"));
    scratch.write(
        QStringLiteral("bus.conf"),
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" +
            socket.toUtf8() +
            "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // With --nofork the daemon stays the direct child of m_bus, so the destructor can end it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"),
                 QStringLiteral("--config-file=") + scratch.filePath(QStringLiteral("bus.conf"))});
    // A started process need not be listening yet; the socket file appearing shows that clients
    // can connect.
    if (!m_bus.waitForStarted() ||
        !waitUntil([&] { return QFile::exists(socket); }, std::chrono::seconds(10)))
        return;
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
    if (keyring == Keyring::none) {
        m_ready = true;
        return;
    }
    // The keyring's files and its control socket lie there, apart from the other tests' keyring.
    const QString data = scratch.filePath(QStringLiteral("data"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    // The runtime directory is for its owner alone (0700), as XDG_RUNTIME_DIR requires.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_keyring.setProcessEnvironment(m_environment);
    m_keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted())
        return;
    // --unlock reads the password from standard input up to its end, so the channel has to be
    // closed before the keyring goes on.
    m_keyring.write("private-keyring");
    m_keyring.closeWriteChannel();
    m_ready = waitUntil([&] { return hasOwner(QStringLiteral("org.freedesktop.secrets")); },
                        std::chrono::seconds(10));
}

PrivateSessionBus::~PrivateSessionBus() {
    // The keyring goes first, while its bus still exists. Each process gets 5 s to end by itself
    // before it is killed.
    for (QProcess* process : {&m_keyring, &m_bus}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// Asks the bus daemon itself through gdbus, which prints "(true,)" or "(false,)". A query that
// fails or times out prints neither and counts as no owner.
bool PrivateSessionBus::hasOwner(const QString& name) const {
    QProcess query;
    query.setProcessEnvironment(m_environment);
    query.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"), name});
    query.waitForFinished(5000);
    return query.readAllStandardOutput().contains("true");
}

} // namespace kavoro::test
