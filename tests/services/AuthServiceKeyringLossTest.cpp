// The keyring daemon goes away while the user is signed in: a bus and a keyring of the test's
// own, so stopping the daemon reaches nothing else. The bus has no service files, so nothing
// starts a new daemon behind the test's back.
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kavoro;

namespace {

class PrivateKeyring {
public:
    PrivateKeyring() {
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=)" +
                     m_dir.filePath(QStringLiteral("bus")).toUtf8() + R"(</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
)");
        config.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address")});
        if (m_bus.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    }
    ~PrivateKeyring() {
        stopDaemon();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    bool hasBus() const { return !m_address.isEmpty(); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("KAVORO_PROBE_SERVICE"), QStringLiteral("com.kavoro.app.keyring-loss"));
        env.insert(QStringLiteral("KAVORO_PROBE_SETTINGS"), m_dir.filePath(QStringLiteral("defaults.conf")));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // The same keyring each time, unlocked with the same password.
    bool startDaemon() {
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessEnvironment(environment());
        m_daemon->start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        if (!m_daemon->waitForStarted(5000))
            return false;
        m_daemon->write("keyring-loss");
        m_daemon->closeWriteChannel();
        return test::waitUntil([this] { return serviceHasOwner(); }, std::chrono::seconds(10));
    }

    void stopDaemon() {
        if (!m_daemon)
            return;
        m_daemon->kill();
        m_daemon->waitForFinished();
        m_daemon.reset();
    }

    // Runs one step of the session probe; `beforeSignOut` runs once it is ready to sign out.
    QString probe(const QString& step, const std::function<void()>& beforeSignOut = {}) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(KAVORO_SESSION_PROBE_PATH), {step});
        if (beforeSignOut) {
            QByteArray seen;
            while (!seen.contains("ready\n") && p.waitForReadyRead(10000))
                seen += p.readAllStandardOutput();
            beforeSignOut();
            p.write("go\n");
            p.waitForFinished(20000);
            return QString::fromUtf8(seen + p.readAllStandardOutput());
        }
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    bool serviceHasOwner() const {
        QProcess call;
        call.setProcessEnvironment(environment());
        call.start(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("org.freedesktop.secrets")});
        call.waitForFinished(5000);
        return call.readAllStandardOutput().contains("true");
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    std::unique_ptr<QProcess> m_daemon;
};

} // namespace

TEST(AuthServiceKeyringLoss, ASignOutHoldsWhenTheKeyringIsGone) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.hasBus());
    ASSERT_TRUE(keyring.startDaemon());
    ASSERT_EQ(keyring.probe("store").trimmed(), "stored");

    // Signed in at launch; the daemon dies before the user signs out.
    const QString signOut = keyring.probe("signout", [&] { keyring.stopDaemon(); });
    EXPECT_EQ(signOut, "signedIn=1\nready\nincomplete=登录信息无法删除\nsignedIn=0\n");

    // The daemon is back with the session still in it: the next launch is signed out and
    // removes what the sign-out could not.
    ASSERT_TRUE(keyring.startDaemon());
    EXPECT_EQ(keyring.probe("launch"), "signedIn=0\ntoken=<none>\npending=0\n");
    // Later launches sign in only by a new sign-in.
    EXPECT_EQ(keyring.probe("launch"), "signedIn=0\ntoken=<none>\npending=0\n");
}

TEST(AuthServiceKeyringLoss, ASignOutWithAWorkingKeyringLeavesNothingToRemember) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.hasBus());
    ASSERT_TRUE(keyring.startDaemon());
    ASSERT_EQ(keyring.probe("store").trimmed(), "stored");
    EXPECT_EQ(keyring.probe("signout", [] {}), "signedIn=1\nready\nsignedIn=0\n");
    EXPECT_EQ(keyring.probe("launch"), "signedIn=0\ntoken=<none>\npending=0\n");
}
