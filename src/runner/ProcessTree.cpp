#include "runner/ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>

namespace kavoro {

namespace {

bool readFile(const char* path, char* buffer, size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    return true;
}

std::vector<pid_t> allProcesses() {
    std::vector<pid_t> result;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return result;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && pid > 1)
            result.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return result;
}

} // namespace

bool ProcessTree::read(pid_t pid, Entry* entry) {
    char path[64];
    char buffer[4096];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    if (!readFile(path, buffer, sizeof buffer))
        return false;
    // "pid (name) state parent ...": the name may hold anything, so read after its last ')'.
    const char* close = std::strrchr(buffer, ')');
    char state = 0;
    int parent = 0;
    if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
        return false;
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    if (!readFile(path, buffer, sizeof buffer))
        return false;
    const char* uidLine = std::strstr(buffer, "\nUid:");
    unsigned long uid = 0;
    if (!uidLine || std::sscanf(uidLine + 5, "%lu", &uid) != 1)
        return false;
    entry->pid = pid;
    entry->parent = pid_t(parent);
    entry->living = state != 'Z' && state != 'X';
    entry->ours = uid == ::getuid();
    return true;
}

std::vector<pid_t> ProcessTree::descendants(pid_t root) {
    std::multimap<pid_t, Entry> byParent;
    for (const pid_t pid : allProcesses()) {
        Entry entry;
        if (read(pid, &entry))
            byParent.emplace(entry.parent, entry);
    }
    std::vector<pid_t> result;
    std::vector<pid_t> parents{root};
    // Breadth first; every process has one parent, so none is visited twice.
    for (size_t i = 0; i < parents.size(); ++i) {
        const auto [first, last] = byParent.equal_range(parents[i]);
        for (auto it = first; it != last; ++it) {
            const Entry& child = it->second;
            if (child.pid <= 1 || child.pid == root)
                continue;
            parents.push_back(child.pid);
            if (child.living && child.ours)
                result.push_back(child.pid);
        }
    }
    return result;
}

bool ProcessTree::isBelow(pid_t pid, pid_t root) {
    // Up the parents to `root`; a chain is at most as long as there are processes.
    for (int depth = 0; depth < 4096; ++depth) {
        Entry entry;
        if (!read(pid, &entry))
            return false;
        if (entry.parent == root)
            return true;
        if (entry.parent <= 1)
            return false;
        pid = entry.parent;
    }
    return false;
}

bool ProcessTree::signalIfBelow(pid_t pid, pid_t root, int signal) {
    if (pid <= 1 || pid == ::getpid())
        return false;
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    // Held through the descriptor, the number names this process until the signal is sent;
    // checked again through it, the process is still below `root` and ours.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        Entry entry;
        const bool ours = read(pid, &entry) && entry.ours && isBelow(pid, root);
        const bool sent = ours && ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
        ::close(fd);
        return sent;
    }
    if (errno != ENOSYS)
        return false;
#endif
    Entry entry;
    return read(pid, &entry) && entry.ours && isBelow(pid, root) && ::kill(pid, signal) == 0;
}

int ProcessTree::signalAll(pid_t root, int signal) {
    // Each process is asked once; one that is gone or no longer ours is not asked again.
    std::set<pid_t> seen;
    int sent = 0;
    for (int round = 0; round < 64; ++round) {
        bool found = false;
        for (const pid_t pid : descendants(root)) {
            if (!seen.insert(pid).second)
                continue;
            found = true;
            if (signalIfBelow(pid, root, signal))
                ++sent;
        }
        if (!found)
            break;
    }
    return sent;
}

} // namespace kavoro
