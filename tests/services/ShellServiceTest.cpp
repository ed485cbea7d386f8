/*
 * Drives the shell service with real zsh commands in a temporary home and checks collected runs,
 * streaming, cancelling and batches. Collected runs are mostly awaited directly, while long
 * streaming commands are held by a probe, so that the test can go on while the child lives. Such
 * commands often write their process id into the home, where the test reads it to see whether a
 * cancel reached them. One slot names the streaming child a cancel acts on, and tests that start a
 * long sleep end it themselves. Process state comes from kill() with signal 0 and from /proc,
 * which ties these tests to Linux.
 */
#include "services/ShellService.h"
#include "services/ShellLaunchError.h"
#include "support/TaskProbe.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

class ShellServiceTest : public testing::Test {
protected:
    // Declared before `shell` because members are initialised in this order and the service takes
    // the home's path. Destruction runs the other way, so the directory outlives the service.
    test::TemporaryHome home;
    ShellService shell{home.path()};

    ShellResult run(const QString& command) { return test::awaitTask(shell.run(command)); }

    // Waits for content and not for the file alone, since the redirection creates the file before
    // echo writes to it. Returns 0 when nothing arrives in time; callers must rule that out before
    // they pass the id to kill(), where 0 means the caller's own process group.
    qint64 readPid(const QString& relative) {
        if (!test::waitUntil([&] { return QFile(home.filePath(relative)).size() > 0; }))
            return 0;
        QFile file(home.filePath(relative));
        file.open(QIODevice::ReadOnly);
        return file.readAll().trimmed().toLongLong();
    }
};

bool processGone(qint64 pid) {
    // A killed process may linger briefly as a zombie of its new parent.
    return test::waitUntil([pid] {
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH means it is
        // gone; with another error, such as EPERM, it still exists and the polling goes on.
        if (::kill(pid_t(pid), 0) != 0)
            return errno == ESRCH;
        // The state letter follows the command name, which stands in parentheses, so `) Z ` marks
        // a zombie. If the process vanishes between kill() and this open, the round yields false
        // and the next one meets ESRCH.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    });
}

} // namespace

TEST_F(ShellServiceTest, EnvironmentOfTheChild) {
    struct Case {
        const char* name;
        std::optional<QString> inheritedPath;
        QString expectedPath;
    };
    // An inherited PATH is appended after the default one and a colon. Without one the default
    // must stand alone: a trailing colon would add an empty entry, which means the current
    // directory.
    const Case cases[] = {
        {"PATH inherited", QStringLiteral("/usr/bin"),
         ShellService::defaultPath + QStringLiteral(":/usr/bin")},
        {"no PATH", std::nullopt, ShellService::defaultPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        // LANG and HOME get values that must not survive: the child has to see en_US.UTF-8 and the
        // temporary home, while the unrelated mark passes through.
        env.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.ISO-8859-1"));
        env.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent-home"));
        env.insert(QStringLiteral("KAVORO_TEST_MARK"), QStringLiteral("kept"));
        if (c.inheritedPath)
            env.insert(QStringLiteral("PATH"), *c.inheritedPath);
        shell.setInheritedEnvironment(env);
        const ShellResult r = run(QStringLiteral(R"(print -r -- "$PATH|$LANG|$HOME|$KAVORO_TEST_MARK")"));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output,
                  c.expectedPath + QStringLiteral("|en_US.UTF-8|") + home.path() + QStringLiteral("|kept"));
    }
}

TEST_F(ShellServiceTest, CommandIsOneArgumentOfALoginShell) {
    // zsh tells a login shell by this option; the quoting reaches the shell unchanged.
    const ShellResult r = run(QStringLiteral(R"([[ -o login ]] && print -r -- 'a  "b"' $0)"));
    // Had the shell not been a login shell, `&&` would have skipped the print and the exit code
    // would not be 0. The two spaces in the output would collapse if the command were split into
    // words again on its way.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QStringLiteral(R"(a  "b" /bin/zsh)"));
}

TEST_F(ShellServiceTest, CollectedRunResults) {
    struct Case {
        const char* command;
        qint32 exitCode;
        QString output;
        QString error;
    };
    // White space is trimmed at both ends of each stream, including the no-break space and the
    // Unicode line and paragraph separators. Bytes that are not UTF-8 empty their own stream only:
    // `\xff\xfeok` gives no output, yet the error text survives. A shell killed by a signal
    // reports the signal's number, 9 for SIGKILL.
    const Case cases[] = {
        {R"(printf '  1.2.3\n\n')", 0, QStringLiteral("1.2.3"), QString()},
        {"exit 3", 3, QString(), QString()},
        {R"(printf '\t out \r\n'; printf ' err\n' >&2; exit 1)", 1, QStringLiteral("out"),
         QStringLiteral("err")},
        {R"(printf '\xff\xfeok'; printf '中文\n' >&2)", 0, QString(), QStringLiteral("中文")},
        {R"(printf '\xc2\xa0\xe2\x80\xa8 版本 1.0\xe2\x80\xa9\n')", 0, QStringLiteral("版本 1.0"), QString()},
        {"kill -KILL $$", 9, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ShellResult r = run(QString::fromUtf8(c.command));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST_F(ShellServiceTest, SeveralMegabytesOnBothPipesAtOnce) {
    // Both amounts are far larger than a pipe's buffer. A reader that drained one pipe to its end
    // before turning to the other would leave a writer blocked, and `wait` would not return.
    const ShellResult r =
        run(QStringLiteral("(yes e | head -c 6000000 >&2) & yes o | head -c 5000000; wait"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.size(), 5000000 - 1); // the last line feed is trimmed
    EXPECT_EQ(r.error.size(), 6000000 - 1);
    // `yes o` writes two bytes a line, the letter and a line feed, so 5,000,000 bytes hold
    // 2,500,000 letters.
    EXPECT_EQ(r.output.count(QLatin1Char('o')), 2500000);
}

TEST_F(ShellServiceTest, StreamingPassesTheOutputOnUnchanged) {
    QString received;
    int calls = 0;
    // The literal is not raw, so `\n` is a real line feed inside zsh's quotes, and `print -n` adds
    // no second one. The sleep separates the first two prints, which is why at least two calls are
    // expected.
    const qint32 status = test::awaitTask(
        shell.runWithStreaming(QStringLiteral("print one; sleep 0.2; print -n 'two\n'; print 错 >&2; exit 4"),
                               [&](const QString& chunk) {
                                   received += chunk;
                                   ++calls;
                               }));
    EXPECT_EQ(status, 4);
    EXPECT_GE(calls, 2);
    // The order of `two` and the error text is left open, so length and pieces are compared
    // instead of the whole string: 4 + 4 + 2 = 10 characters.
    EXPECT_EQ(received.size(), QStringLiteral("one\ntwo\n错\n").size());
    EXPECT_TRUE(received.startsWith(QStringLiteral("one\n")));
    EXPECT_TRUE(received.contains(QStringLiteral("two\n")));
    EXPECT_TRUE(received.contains(QStringLiteral("错\n")));
}

TEST_F(ShellServiceTest, ChunkCutInsideACharacterIsDropped) {
    QStringList chunks;
    // "中" is E4 B8 AD: the first two bytes and the last one arrive as separate chunks.
    const qint32 status = test::awaitTask(shell.runWithStreaming(
        QStringLiteral(R"(printf '\xe4\xb8'; sleep 0.3; printf '\xad\n'; sleep 0.3; printf 'ok\n')"),
        [&](const QString& chunk) { chunks.append(chunk); }));
    EXPECT_EQ(status, 0);
    // Neither half decodes alone: E4 B8 lacks its last byte, and AD is a continuation byte without
    // a start. The line feed that came with AD is lost too, because a chunk is dropped as a whole.
    // The sleeps keep the three pieces in separate reads.
    EXPECT_EQ(chunks, QStringList{QStringLiteral("ok\n")});
}

TEST_F(ShellServiceTest, CancelWithAnEmptySlotDoesNothing) {
    EXPECT_FALSE(shell.hasCurrentStreamingProcess());
    test::awaitTask(shell.cancelCurrentProcess());
    EXPECT_FALSE(shell.hasCurrentStreamingProcess());
    // The service must stay usable after a cancel that found nothing to stop.
    EXPECT_EQ(run(QStringLiteral("print still")).output, QStringLiteral("still"));
}

TEST_F(ShellServiceTest, CancelStopsTheWholeCommand) {
    QString received;
    // The shell waits for a pipeline whose first program records its own process id.
    auto streaming = test::probe(shell.runWithStreaming(
        QStringLiteral("print started; sh -c 'echo $$ > ~/child.pid; exec sleep 60' | cat; print never"),
        [&](const QString& chunk) { received += chunk; }));
    ASSERT_TRUE(test::waitUntil([&] { return received.contains(QStringLiteral("started")); }));
    // `started` is printed before the pipeline is launched, so the child's id needs a wait of its
    // own.
    const qint64 child = readPid(QStringLiteral("child.pid"));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(shell.hasCurrentStreamingProcess());

    QElapsedTimer timer;
    timer.start();
    test::awaitTask(shell.cancelCurrentProcess());
    EXPECT_FALSE(shell.hasCurrentStreamingProcess());
    ASSERT_TRUE(test::waitUntil([&] { return streaming->done; }));
    // Far below the 60 seconds of the sleep, so the stream must have ended through the cancel and
    // not by itself.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(streaming->error);
    // The status of a shell ended by a signal is the signal's number, here 15 for SIGTERM.
    EXPECT_EQ(streaming->value, 15);
    // If only the pipeline had been stopped, the shell would have gone on to its next command and
    // printed this.
    EXPECT_FALSE(received.contains(QStringLiteral("never")));
    EXPECT_TRUE(processGone(child)) << "the pipeline's program outlived the cancel";
}

TEST_F(ShellServiceTest, CancelKillsWhatIgnoresTheTerminateRequest) {
    struct Case {
        const char* name;
        QString command;
        int status; // of the shell
    };
    // An ignored signal stays ignored across exec, so the sleep inherits the empty trap and takes
    // SIGKILL to end. It also keeps the process id written just before.
    const QString stubborn =
        QStringLiteral("sh -c 'trap \"\" TERM; echo $$ > ~/stubborn.pid; exec sleep 301'");
    // In the first two cases the main shell has no trap and ends by SIGTERM, 15, although its
    // children hold out. In the third it ignores the request itself and ends by SIGKILL, 9.
    const Case cases[] = {
        {"a background child", "print started; " + stubborn + " & wait", 15},
        {"a subshell in the background", "print started; (trap '' TERM; " + stubborn + ") & wait", 15},
        {"the shell itself", "trap '' TERM; print started; " + stubborn, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case would satisfy readPid() at once, with the id of a process
        // that is already gone.
        QFile::remove(home.filePath(QStringLiteral("stubborn.pid")));
        QString received;
        auto streaming =
            test::probe(shell.runWithStreaming(c.command, [&](const QString& chunk) { received += chunk; }));
        ASSERT_TRUE(test::waitUntil([&] { return received.contains(QStringLiteral("started")); }));
        const qint64 child = readPid(QStringLiteral("stubborn.pid"));
        ASSERT_GT(child, 1);

        QElapsedTimer timer;
        timer.start();
        test::awaitTask(shell.cancelCurrentProcess());
        EXPECT_TRUE(processGone(child)) << "a child ignoring SIGTERM outlived the cancel";
        EXPECT_GE(timer.elapsed(), 1000) << "the terminate request comes first, with time to end";
        ASSERT_TRUE(test::waitUntil([&] { return streaming->done; }));
        // Together with the lower bound this brackets the time allowed to a stubborn child: at
        // least 1 second to end by itself, but no open-ended wait.
        EXPECT_LT(timer.elapsed(), 6000);
        EXPECT_EQ(streaming->value, c.status);
    }
}

// Processes still running (not zombies) whose command line holds `marker` as an argument.
QList<qint64> processesWith(const QByteArray& marker) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        // /proc also lists directories that are no processes; their names do not convert to a
        // number and are skipped.
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 1)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The arguments in cmdline are separated by NUL bytes, so this compares whole arguments. A
        // shell whose `-c` text merely contains the marker does not match, and a zombie has an
        // empty cmdline. A process that ends before the open is passed over.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(marker))
            found.append(pid);
    }
    return found;
}

TEST_F(ShellServiceTest, CancelReachesWhatLeftTheProcessGroup) {
    struct Case {
        const char* name;
        QString start; // %1: the marker, an argument sleep adds to its time
    };
    // setsid gives the process a new session and with it a new process group, so a signal to the
    // shell's group misses it. Where a subshell started it and has ended, the chain of parents no
    // longer leads back to the shell either.
    const Case cases[] = {
        {"setsid in the background", QStringLiteral("setsid sleep 302 %1 &")},
        {"setsid from a subshell that has ended", QStringLiteral("( setsid sleep 302 %1 & )")},
        {"a daemon that ignores the terminate request",
         QStringLiteral("( setsid sh -c 'trap \"\" TERM; exec sleep 302 %1' & )")},
        {"nohup in a new session", QStringLiteral("setsid nohup sleep 302 %1 >/dev/null 2>&1 &")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A unique fraction of a second: only this test's own processes carry it.
        const QByteArray marker = "0.000" + QByteArray::number(QCoreApplication::applicationPid()) +
                                  QByteArray::number(QDateTime::currentMSecsSinceEpoch() % 1000000);
        QString received;
        // Commands that end in `&` are joined to `& ; print started`. zsh accepts this, while
        // shells such as bash and dash reject it as a syntax error.
        auto streaming = test::probe(shell.runWithStreaming(
            c.start.arg(QString::fromLatin1(marker)) + QStringLiteral("; print started; sleep 60"),
            [&](const QString& chunk) { received += chunk; }));
        ASSERT_TRUE(test::waitUntil([&] { return received.contains(QStringLiteral("started")); }));
        // The background process may appear after `started` has been printed. In the daemon case
        // the marker becomes an argument of its own only once sh has turned into sleep, so the
        // trap is in place by then.
        ASSERT_TRUE(test::waitUntil([&] { return !processesWith(marker).isEmpty(); }));

        test::awaitTask(shell.cancelCurrentProcess());
        ASSERT_TRUE(test::waitUntil([&] { return streaming->done; }, 6s));
        EXPECT_EQ(streaming->value, 15);
        EXPECT_TRUE(test::waitUntil([&] { return processesWith(marker).isEmpty(); }, 3s))
            << "a process in a session of its own outlived the cancel";
        // Nothing of a failed case stays behind: these are this test's own processes.
        for (const qint64 pid : processesWith(marker))
            if (pid > 1)
                ::kill(pid_t(pid), SIGKILL);
    }
}

// The second launch takes the slot over from the first, yet the end of the first empties it all
// the same. The slot being empty therefore does not mean that no streaming child is left.
TEST_F(ShellServiceTest, SlotHoldsTheLastStreamingChildAndEmptiesWhenAnyEnds) {
    auto first = test::probe(shell.runWithStreaming(QStringLiteral("sleep 0.4"), [](const QString&) {}));
    // `exec` makes the sleep keep the recorded id, so a signal sent to second.pid reaches the
    // streaming child directly.
    auto second = test::probe(shell.runWithStreaming(QStringLiteral("echo $$ > ~/second.pid; exec sleep 60"),
                                                     [](const QString&) {}));
    const qint64 secondPid = readPid(QStringLiteral("second.pid"));
    ASSERT_GT(secondPid, 0);
    EXPECT_TRUE(shell.hasCurrentStreamingProcess());

    ASSERT_TRUE(test::waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !shell.hasCurrentStreamingProcess(); }));

    // The slot no longer names the second child, so a cancel leaves it running.
    test::awaitTask(shell.cancelCurrentProcess());
    // A signal sent by mistake would need a moment to show its effect.
    test::spin(200ms);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(::kill(pid_t(secondPid), 0), 0);

    ::kill(pid_t(secondPid), SIGTERM);
    // The cancel could not reach this child, so the test has ended it by its id; otherwise it
    // would sleep on for the rest of its 60 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->value, 15);
}

TEST_F(ShellServiceTest, CollectedRunHoldsTheRunnerAndStreamingDoesNot) {
    QStringList finished;
    // Started first on purpose: if streaming held the runner, both collected runs below would be
    // stuck behind a sleep of 60 seconds.
    auto streaming = test::probe(shell.runWithStreaming(QStringLiteral("sleep 60"), [](const QString&) {}));
    auto slow = test::probe(shell.run(QStringLiteral("sleep 0.4; print slow")));
    auto quick = test::probe(shell.run(QStringLiteral("print quick")));
    // Each poll notes the runs that have newly finished, and contains() keeps a run from being
    // listed twice, so the list shows the order in which they were seen to end.
    ASSERT_TRUE(test::waitUntil([&] {
        if (slow->done && !finished.contains(QStringLiteral("slow")))
            finished.append(QStringLiteral("slow"));
        if (quick->done && !finished.contains(QStringLiteral("quick")))
            finished.append(QStringLiteral("quick"));
        return slow->done && quick->done;
    }));
    // The quick run waited for the slow one, and neither waited for the streaming child.
    EXPECT_EQ(finished, (QStringList{QStringLiteral("slow"), QStringLiteral("quick")}));
    EXPECT_FALSE(streaming->done);
    test::awaitTask(shell.cancelCurrentProcess());
    ASSERT_TRUE(test::waitUntil([&] { return streaming->done; }));
    EXPECT_EQ(streaming->value, 15);
}

TEST_F(ShellServiceTest, LaunchFailureFailsBothOperations) {
    auto running = test::probe(shell.runWithStreaming(QStringLiteral("sleep 60"), [](const QString&) {}));
    ASSERT_TRUE(test::waitUntil([&] { return shell.hasCurrentStreamingProcess(); }));

    // The change concerns later launches only; the child already running was started with the
    // previous program.
    shell.setShellProgram(home.filePath(QStringLiteral("no-such-shell")));
    // A shell that cannot be started surfaces as an exception when the task is awaited, not as a
    // result with an exit code.
    EXPECT_THROW(test::awaitTask(shell.run(QStringLiteral("true"))), ShellLaunchError);
    int calls = 0;
    EXPECT_THROW(
        test::awaitTask(shell.runWithStreaming(QStringLiteral("echo hi"), [&](const QString&) { ++calls; })),
        ShellLaunchError);
    EXPECT_EQ(calls, 0);
    // The slot still names the earlier child.
    EXPECT_TRUE(shell.hasCurrentStreamingProcess());
    test::awaitTask(shell.cancelCurrentProcess());
    ASSERT_TRUE(test::waitUntil([&] { return running->done; }));
    EXPECT_EQ(running->value, 15);
}

TEST_F(ShellServiceTest, RunEachGivesEveryCommandItsOwnResult) {
    struct Case {
        const char* command;
        qint32 exitCode;
        QString output;
        QString error;
    };
    // `[]` shows that the variable did not carry over, and exit code 0 of the `[[ ]]` test that
    // the directory did not. `if` alone cannot be parsed, but `print after` must still run. The
    // `'\''` sequence closes, escapes and reopens the quote, which checks that quotes inside a
    // command survive.
    const Case cases[] = {
        {"print '  1.2.3\n\n'", 0, QStringLiteral("1.2.3"), QString()},
        {"print out; print -u2 err; exit 3", 3, QStringLiteral("out"), QStringLiteral("err")},
        // Each command runs apart: what one changes, the next does not see.
        {"cd /; answer=42; exit 0", 0, QString(), QString()},
        {"print -r -- \"[$answer]\"; [[ $PWD != / ]]", 0, QStringLiteral("[]"), QString()},
        {"print -r -- 'it'\\''s'", 0, QStringLiteral("it's"), QString()},
        {"printf '\\xff\\xfe'", 0, QString(), QString()},
        {"if", 1, QString(), QString()},
        {"print after", 0, QStringLiteral("after"), QString()},
    };
    QStringList commands;
    for (const Case& c : cases)
        commands.append(QString::fromUtf8(c.command));
    const auto results = test::awaitTask(shell.runEach(commands));
    // Must hold before the loop, which uses one index for results and cases: results come in the
    // order of the commands.
    ASSERT_EQ(results.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < results.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(results[i]);
        EXPECT_EQ(results[i]->exitCode, c.exitCode);
        EXPECT_EQ(results[i]->output, c.output);
        // The wording of zsh's parse error is left open; only its presence is required.
        if (QByteArray(c.command) == "if")
            EXPECT_FALSE(results[i]->error.isEmpty()) << "the parse error is the command's own";
        else
            EXPECT_EQ(results[i]->error, c.error);
    }
    EXPECT_TRUE(test::awaitTask(shell.runEach({})).isEmpty());

    // Without standard error: the rest of the result is the same.
    const auto withoutErrors =
        test::awaitTask(shell.runEach({QStringLiteral("print out; print -u2 err; exit 3")}, false));
    ASSERT_EQ(withoutErrors.size(), 1);
    ASSERT_TRUE(withoutErrors[0]);
    EXPECT_EQ(withoutErrors[0]->exitCode, 3);
    EXPECT_EQ(withoutErrors[0]->output, QStringLiteral("out"));
    EXPECT_EQ(withoutErrors[0]->error, QString());
}

TEST_F(ShellServiceTest, RunEachTakesCommandsLongerThanACommandLine) {
    // 300 commands of 1,000 characters: far past what one argument of a command line holds.
    QStringList commands;
    // `:` ignores its arguments, so the padding adds length only, and the printed number ties each
    // result to its command. The total exceeds 300,000 characters, while Linux with 4 KiB pages
    // limits a single argument to 128 KiB.
    for (int i = 0; i < 300; ++i)
        commands.append(QStringLiteral(": %1; print %2").arg(QString(1000, QLatin1Char('x'))).arg(i));
    const auto results = test::awaitTask(shell.runEach(commands));
    ASSERT_EQ(results.size(), 300);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(results[i]->output, QString::number(i));
    }
}

TEST_F(ShellServiceTest, RunEachLeavesTheRunnerAndTheCancelSlotFree) {
    auto streaming = test::probe(shell.runWithStreaming(QStringLiteral("sleep 60"), [](const QString&) {}));
    ASSERT_TRUE(test::waitUntil([&] { return shell.hasCurrentStreamingProcess(); }));
    // A background child that keeps the command's output open holds nobody up either.
    auto batch = test::probe(
        shell.runEach({QStringLiteral("sleep 30 & print started"), QStringLiteral("sleep 1; print slow")}));
    auto quick = test::probe(shell.run(QStringLiteral("print quick")));
    ASSERT_TRUE(test::waitUntil([&] { return quick->done; }));
    EXPECT_FALSE(batch->done) << "the run did not wait for the batch";
    // Shorter than the 30 seconds of the background sleep, so a batch that waited for that child
    // to close its output would fail here.
    ASSERT_TRUE(test::waitUntil([&] { return batch->done; }, 20s));
    ASSERT_FALSE(batch->error);
    ASSERT_EQ(batch->value->size(), 2);
    EXPECT_EQ(batch->value->at(0)->output, QStringLiteral("started"));
    EXPECT_EQ(batch->value->at(1)->output, QStringLiteral("slow"));

    // The streaming child launched before still owns the slot.
    EXPECT_TRUE(shell.hasCurrentStreamingProcess());
    test::awaitTask(shell.cancelCurrentProcess());
    ASSERT_TRUE(test::waitUntil([&] { return streaming->done; }));
    EXPECT_EQ(streaming->value, 15);
}

TEST_F(ShellServiceTest, RunEachWithoutAShellOrCutShort) {
    // A command that ends the shell itself has no result; the rest still run.
    home.write(QStringLiteral("bin/recording-zsh"),
               "#!/bin/sh\nprintf 'x\\n' >> \"$HOME/shells.log\"\nexec /bin/zsh \"$@\"\n", true);
    // The script adds a line to shells.log at each start and then becomes zsh by exec, with its
    // arguments unchanged. The number of lines is thus the number of shells started, and `$$`
    // still names the process to kill.
    shell.setShellProgram(home.filePath(QStringLiteral("bin/recording-zsh")));
    // The first shell prints `one` and dies at the second command. Another one prints `three` and
    // dies at the fourth. Nothing is left to run then, so no third shell starts and the log holds
    // 2 lines.
    const auto results =
        test::awaitTask(shell.runEach({QStringLiteral("print one"), QStringLiteral("kill -9 $$"),
                                       QStringLiteral("print three"), QStringLiteral("kill -9 $$")}));
    ASSERT_EQ(results.size(), 4);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->output, QStringLiteral("one"));
    EXPECT_FALSE(results[1]);
    ASSERT_TRUE(results[2]);
    EXPECT_EQ(results[2]->output, QStringLiteral("three"));
    EXPECT_FALSE(results[3]);
    QFile shells(home.filePath(QStringLiteral("shells.log")));
    ASSERT_TRUE(shells.open(QIODevice::ReadOnly));
    EXPECT_EQ(shells.readAll().count('\n'), 2) << "a second shell for what came after the first kill only";

    shell.setShellProgram(home.filePath(QStringLiteral("no-such-shell")));
    // With no shell to start, the whole batch fails with an exception; a missing result is kept
    // for a command that ended its shell.
    EXPECT_THROW(test::awaitTask(shell.runEach({QStringLiteral("true")})), ShellLaunchError);
}
