#pragma once

#include <sys/types.h>

#include <set>
#include <vector>

namespace kavoro {

// The processes below one process, read from /proc, and signals to them. Only processes of
// this user count, never a process id of 1 or less, and a process is signalled only while it
// is still the one the walk found (through a process file descriptor where the system has
// them), so a signal never reaches a process that took over a number in the meantime.
class ProcessTree {
public:
    // Every living process of this user below `root`, children before their children. Ended
    // processes that wait to be reaped (zombies) are left out.
    static std::vector<pid_t> descendants(pid_t root);

    // Sends `signal` to every process below `root`, walking again until a walk finds none it
    // has not signalled, so children forked meanwhile are reached too. Returns how many
    // processes were signalled.
    static int signalAll(pid_t root, int signal);

private:
    struct Entry {
        pid_t pid = 0;
        pid_t parent = 0;
        bool living = false;
        bool ours = false;
    };
    static bool read(pid_t pid, Entry* entry);
    static bool signalIfBelow(pid_t pid, pid_t root, int signal);
    static bool isBelow(pid_t pid, pid_t root);
};

} // namespace kavoro
