// kavoro-shell-runner GRACE_MS PROGRAM [ARGUMENT...]
//
// Runs PROGRAM as its child and reaps for everything it starts: a process whose parent ends is
// handed to the runner instead of to init, so everything the program started stays below the
// runner, also what went into a session of its own (setsid) or was left by a subshell that
// ended. A terminate request (SIGTERM, SIGINT, SIGHUP) to the runner is passed to every one of
// them; what is still there GRACE_MS later is killed. The runner ends with the program's own
// status: the same exit code, or killed by the same signal. Without a terminate request it
// ends as soon as the program ends, and what the program left running goes on as before.
#include "runner/ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using kavoro::ProcessTree;

namespace {

long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Leaves only the runner's own name in its command line, so a `pkill -f` for a word of the
// command matches the shell that runs it, as without the runner, and not the runner too.
void hideArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        std::memset(argv[i], 0, std::strlen(argv[i]));
}

[[noreturn]] void endAs(int status) {
    if (WIFSIGNALED(status)) {
        const int ending = WTERMSIG(status);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(ending, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, ending);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(ending);
        _exit(128 + ending);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: kavoro-shell-runner GRACE_MS PROGRAM [ARGUMENT...]\n", stderr);
        return 127;
    }
    const long long graceMs = std::atoll(argv[1]);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        std::perror("kavoro-shell-runner: child subreaper");

    sigset_t handled;
    sigemptyset(&handled);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&handled, s);
    sigset_t original;
    sigprocmask(SIG_BLOCK, &handled, &original);

    // Room in the output pipes for a megabyte: the command writes on while the application is
    // busy drawing, instead of waiting for every read. Where the system refuses, the pipes stay.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("kavoro-shell-runner: fork");
        return 127;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &original, nullptr);
        execv(argv[2], argv + 2);
        std::fprintf(stderr, "kavoro-shell-runner: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    hideArguments(argc, argv);

    const pid_t self = getpid();
    int status = 0;
    bool ended = false;
    bool cancelling = false;
    long long deadline = 0;
    for (;;) {
        int reaped = 0;
        for (pid_t pid; (pid = waitpid(-1, &reaped, WNOHANG)) > 0;) {
            if (pid == child) {
                status = reaped;
                ended = true;
            }
        }
        if (ended && !cancelling)
            break;
        if (cancelling) {
            if (nowMs() >= deadline)
                ProcessTree::signalAll(self, SIGKILL);
            if (ended && ProcessTree::descendants(self).empty())
                break;
        }
        siginfo_t info{};
        int received;
        if (cancelling) {
            // Polled: a descendant that ends is not this process's child and sends it nothing.
            const timespec pause{0, 20 * 1000 * 1000};
            received = sigtimedwait(&handled, &info, &pause);
        } else {
            received = sigwaitinfo(&handled, &info);
        }
        if ((received == SIGTERM || received == SIGINT || received == SIGHUP) && !cancelling) {
            cancelling = true;
            deadline = nowMs() + graceMs;
            ProcessTree::signalAll(self, SIGTERM);
        }
    }
    endAs(status);
}
