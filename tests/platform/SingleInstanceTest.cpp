/*
 * Tests how one running process per user is kept, over a Unix socket that later starts use to hand
 * on their URLs. Tests that need a second process run a probe program and follow its printed
 * lines; the others use the class directly. Besides forwarding, they cover where the socket may
 * lie, who may be at its other end, and how a new process takes over from the running one. Several
 * tests change environment variables or need root, so they restore what they set or skip the part
 * they cannot do.
 */
#include "platform/SingleInstance.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

using kavoro::SingleInstance;
using kavoro::test::waitUntil;

namespace {

// A child process together with everything it has printed so far. The connection made in start()
// captures this, so a Probe must stay where it is once started.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray output;

    void start(const QStringList& arguments) {
        // Connected before the process starts, so no early output is missed. Output is gathered in
        // pieces, so tests wait for the text they need and do not read it at once.
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput,
                         [this] { output += process->readAllStandardOutput(); });
        process->start(QStringLiteral(KAVORO_INSTANCE_PROBE_PATH), arguments);
        // A failed assertion leaves only start(), not the calling test, which then fails at its
        // own wait.
        ASSERT_TRUE(process->waitForStarted());
    }
    // Ends a probe that is still running, also when an assertion has left the test early; the wait
    // of up to 5 seconds lets it exit before QProcess is destroyed.
    ~Probe() {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
};

TEST(SingleInstance, ASecondProcessForwardsItsURLsToTheRunningOneAndExits) {
    kavoro::test::TemporaryHome dir;
    const QString socket = dir.filePath("kavoro.sock");

    Probe first;
    first.start({socket});
    // The first probe must be listening before the second starts, or the second would find nobody
    // and become the running instance itself.
    ASSERT_TRUE(waitUntil([&] { return first.output.contains("listening\n"); })) << first.output.constData();

    // Holds percent-encoded characters to show that a URL arrives byte for byte: %2B must not turn
    // into a plus sign on the way.
    const QString handBack = QStringLiteral("x-kavoro://auth?token=a%2Bb&user_id=u1&display_name=%E7%94%A8");
    Probe second;
    second.start({socket, handBack, QStringLiteral("x-kavoro://auth?token=2&user_id=u2")});
    ASSERT_TRUE(waitUntil([&] { return second.process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_EQ(second.output, QByteArray("forwarded\n"));

    // Both URLs travel in a single message and keep their order, so the output reads "message 2"
    // and then the two received lines.
    ASSERT_TRUE(waitUntil([&] { return first.output.count("received ") == 2; })) << first.output.constData();
    EXPECT_TRUE(first.output.contains("message 2\nreceived " + handBack.toUtf8() +
                                      "\nreceived x-kavoro://auth?token=2&user_id=u2\n"))
        << first.output.constData();
    EXPECT_EQ(first.process->state(), QProcess::Running);

    // Without a URL the second start only brings the window forward.
    Probe third;
    third.start({socket});
    ASSERT_TRUE(waitUntil([&] { return first.output.contains("message 0\n"); })) << first.output.constData();
    ASSERT_TRUE(waitUntil([&] { return third.process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(third.output, QByteArray("forwarded\n"));
}

TEST(SingleInstance, OnlyThisUserCanReachTheSocket) {
    kavoro::test::TemporaryHome dir;
    SingleInstance instance(dir.filePath("kavoro.sock"));
    ASSERT_TRUE(instance.listen());
    // Only the group and other bits are checked; what the owner may do is left open.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(instance.socketPath()).permissions() & others, QFileDevice::Permissions());
}

TEST(SingleInstance, WithNobodyListeningTheProcessTakesOverEvenALeftoverSocket) {
    kavoro::test::TemporaryHome dir;
    const QString socket = dir.filePath("kavoro.sock");
    {
        // A process that died without cleaning up leaves its socket file behind.
        SingleInstance crashed(socket);
        ASSERT_TRUE(crashed.listen());
    }
    dir.write("kavoro.sock", "");
    SingleInstance instance(socket);
    // With nobody answering, forward() returns false, and the same object can then go on to
    // listen().
    EXPECT_FALSE(instance.forward({QStringLiteral("x-kavoro://auth?token=1&user_id=1")}, 500));
    ASSERT_TRUE(instance.listen());

    // Shows that the instance really receives on the path it took over and does not merely report
    // that it listens.
    QSignalSpy received(&instance, &SingleInstance::messageReceived);
    Probe other;
    other.start({socket, QStringLiteral("x-kavoro://auth?token=1&user_id=1")});
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              QStringList{QStringLiteral("x-kavoro://auth?token=1&user_id=1")});
    ASSERT_TRUE(waitUntil([&] { return other.process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(other.output, QByteArray("forwarded\n"));
}

// Sets (or, with a null value, unsets) an environment variable for the scope.
class ScopedVariable {
public:
    // The old state is read before the change. m_wasSet is kept apart from m_old so that a
    // variable that was set but empty is put back as empty and not removed. A null QByteArray
    // unsets the variable, while QByteArray("") sets it to nothing.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable() {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// Permission bits of the path itself: lstat does not follow a link. A path that cannot be examined
// gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Serves as both user and group id of the other user in the tests that run as root.
constexpr uid_t nobody = 65534;

} // namespace

// A runtime directory is used only if it exists and is closed to others; in the other cases the
// path falls back to a directory under the cache. Either way the directory must exist with mode
// 0700 once defaultSocketPath() returns, so the call creates the fallback where needed.
TEST(SingleInstance, TheSocketIsOnlyEverInADirectoryPrivateToTheUser) {
    kavoro::test::TemporaryHome home;
    const QString cache = home.filePath("cache");
    const QString fallback = cache + "/kavoro-runtime";
    QDir().mkpath(home.filePath("private"));
    QFile::setPermissions(home.filePath("private"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Opened with chmod because the mode from mkpath is reduced by the umask and might not be open
    // to others.
    QDir().mkpath(home.filePath("open"));
    ::chmod(QFile::encodeName(home.filePath("open")).constData(), 0777);

    struct Case {
        const char* name;
        QByteArray runtime; // null: unset
        QString expectedDirectory;
    };
    const Case cases[] = {
        {"no runtime directory", QByteArray(), fallback},
        {"an empty runtime variable", QByteArray(""), fallback},
        {"a runtime directory that is missing", QFile::encodeName(home.filePath("missing")), fallback},
        {"a runtime directory others can enter", QFile::encodeName(home.filePath("open")), fallback},
        {"a private runtime directory", QFile::encodeName(home.filePath("private")),
         home.filePath("private")},
    };
    // Moves the fallback into the temporary home, so the test leaves the user's real cache alone.
    ScopedVariable cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round only, so each case starts from the original variable.
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        const QString path = SingleInstance::defaultSocketPath();
        EXPECT_EQ(path, c.expectedDirectory + "/kavoro.sock");
        EXPECT_NE(QFileInfo(path).absolutePath(), QDir::tempPath());
        EXPECT_EQ(modeOf(c.expectedDirectory), 0700u);
        // Four of the five cases share the fallback path; this instance is gone before the next
        // round listens there again.
        SingleInstance instance(path);
        EXPECT_TRUE(instance.listen());
    }
}

// Goes through three states of the fallback directory in turn, each removed before the next: the
// user's own but open, a link, and one owned by someone else. The first is repaired, the other two
// give an empty path.
TEST(SingleInstance, AFallbackDirectoryThatIsALinkOrAnotherUsersIsNotUsed) {
    kavoro::test::TemporaryHome home;
    const QString cache = home.filePath("cache");
    const QString fallback = cache + "/kavoro-runtime";
    ScopedVariable cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
    // A null value unsets the variable, which forces the choice of the fallback.
    ScopedVariable runtime("XDG_RUNTIME_DIR", QByteArray());
    QDir().mkpath(cache);

    // The user's own directory left open to others is narrowed before use.
    QDir().mkpath(fallback);
    ::chmod(QFile::encodeName(fallback).constData(), 0777);
    EXPECT_EQ(SingleInstance::defaultSocketPath(), fallback + "/kavoro.sock");
    EXPECT_EQ(modeOf(fallback), 0700u);
    QDir(fallback).removeRecursively();

    // A link, even to a private directory, could be swapped for a shared one.
    QDir().mkpath(home.filePath("elsewhere"));
    ::chmod(QFile::encodeName(home.filePath("elsewhere")).constData(), 0700);
    // The target is private and owned by the user, so being a link is the only reason for refusal.
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere"), fallback));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QString());
    QFile::remove(fallback);

    // Skipping ends the test here, so the ownership checks and those for an empty path run only as
    // root.
    if (getuid() != 0)
        GTEST_SKIP() << "giving a directory to another user needs root";
    QDir().mkpath(fallback);
    ::chmod(QFile::encodeName(fallback).constData(), 0755);
    ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), nobody, nobody), 0);
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QString());
    EXPECT_EQ(modeOf(fallback), 0755u) << "another user's directory is left as it is";

    // Without a socket path the app runs alone: nothing forwarded, nothing listened on.
    SingleInstance alone{QString()};
    EXPECT_FALSE(alone.forward({QStringLiteral("x-kavoro://auth?token=t&user_id=u")}, 200));
    EXPECT_FALSE(alone.listen());
}

// Another user listening first on a shared path receives nothing, not even the connection's
// first byte, and this process handles its URL itself.
TEST(SingleInstance, URLsAreNeverForwardedToAListenerOfAnotherUser) {
    if (getuid() != 0)
        GTEST_SKIP() << "listening as another user needs root";
    // Given the mode of a shared temporary directory, 01777, so that the other user can create the
    // socket in it.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    const QByteArray socketPath = QFile::encodeName(shared.filePath("kavoro.sock"));

    // The child uses ready to say that it listens, and received to return the bytes it reads.
    // Without the first, forward() could run too early and fail merely because nobody was there.
    int ready[2];
    int received[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(received), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The alarm ends the child after 20 seconds even if a failed assertion takes the parent out of
    // the test before it can kill it.
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(ready[0]);
        ::close(received[0]);
        ::alarm(20);
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(3);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The zeroed structure and the copy of one byte less than the field keep the path
        // terminated.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(socketPath.constData(), 0777) != 0 || ::listen(server, 4) != 0)
            ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        // Takes a single connection and copies its bytes until the peer closes; the exit that
        // follows closes the pipe, which the parent sees as end of file.
        const int connection = ::accept(server, nullptr, nullptr);
        char buffer[4096];
        ssize_t n;
        while (connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0)
            (void)!::write(received[1], buffer, size_t(n));
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(received[1]);
    char signal = 0;
    // The parent has closed its own write ends, so a child that exits early makes this read return
    // 0 and the assertion fail at once instead of blocking.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the other user's listener did not start";

    SingleInstance instance(QFile::decodeName(socketPath));
    EXPECT_FALSE(instance.forward({QStringLiteral("x-kavoro://auth?token=secret&user_id=u1")}, 2000));

    QByteArray leaked;
    char buffer[4096];
    pollfd wait{received[0], POLLIN, 0};
    // Ends when the child exits and closes the pipe, or after 5 seconds without data, as when no
    // connection was ever made and the child still waits in accept().
    while (::poll(&wait, 1, 5000) > 0) {
        const ssize_t n = ::read(received[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        leaked.append(buffer, n);
    }
    int status = 0;
    // A result of 0 means that the child is still running, so it is killed and then reaped.
    // Otherwise this first call has already reaped it.
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(ready[0]);
    ::close(received[0]);
    EXPECT_TRUE(leaked.isEmpty()) << leaked.constData();
}

// The hand-over to a fresh process: the running instance grants the take-over only while it
// awaits one, stops listening before it answers, and reports a decline.
TEST(SingleInstance, AFreshProcessTakesTheRunningInstancesPlaceOnlyWhileItIsAwaited) {
    // Each row pairs the state of the running instance with what the new process asks, and lists
    // what that process prints, how often each signal fires, and who listens afterwards. A
    // take-over nobody awaits is refused and leaves the running instance in place, and a decline
    // nobody awaits raises no signal.
    const struct {
        const char* name;
        bool awaiting;
        const char* mode;
        QByteArray output;
        int shown, declined;
        bool runningStillListens;
    } cases[] = {
        {"awaited successor", true, "--take-over", "granted\nlistening\n", 1, 0, false},
        {"successor nobody awaits", false, "--take-over", "refused\n", 0, 0, true},
        {"awaited successor declines", true, "--decline", "declined\n", 0, 1, true},
        {"decline nobody awaits", false, "--decline", "declined\n", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kavoro::test::TemporaryHome dir;
        const QString socket = dir.filePath("kavoro.sock");
        SingleInstance running(socket);
        ASSERT_TRUE(running.listen());
        // Has to be set before the successor starts, as its request is judged by this state.
        running.setAwaitingSuccessor(c.awaiting);
        QSignalSpy shown(&running, &SingleInstance::successorShown);
        QSignalSpy declined(&running, &SingleInstance::successorDeclined);

        Probe successor;
        successor.start({socket, QString::fromLatin1(c.mode)});
        // Compares the whole output, so an unexpected extra line fails as well. In the granted
        // case, waiting for "listening" also ensures that the forward() below finds the successor
        // ready.
        ASSERT_TRUE(waitUntil([&] { return successor.output == c.output; })) << successor.output.constData();
        EXPECT_EQ(shown.count(), c.shown);
        EXPECT_EQ(declined.count(), c.declined);
        EXPECT_EQ(running.isListening(), c.runningStillListens);
        EXPECT_FALSE(running.isAwaitingSuccessor()); // once: a second successor is refused
        // The successor listens in its place and takes a later start's arguments.
        if (!c.runningStillListens)
            EXPECT_TRUE(SingleInstance(socket).forward({}, 1000));
    }
}

TEST(SingleInstance, AFreshProcessWithNobodyToTakeOverFromRunsOnItsOwn) {
    kavoro::test::TemporaryHome dir;
    const QString socket = dir.filePath("kavoro.sock");
    Probe successor;
    successor.start({socket, QStringLiteral("--take-over")});
    // With no instance to ask, the process reports that and listens by itself; the forward() below
    // then reaches it.
    ASSERT_TRUE(waitUntil([&] { return successor.output == "no instance\nlistening\n"; }))
        << successor.output.constData();
    EXPECT_TRUE(SingleInstance(socket).forward({}));
}
