#include "Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

extern char** environ;

namespace {

// After the kill, how long a program may take to disappear before it is
// given up (one stuck in the kernel); it then stays a zombie of ours.
constexpr int kKillWaitMs = 2000;

struct Child {
    pid_t pid = -1;
    int pidfd = -1;
};

struct Children {
    std::mutex mutex;
    std::map<int, Child> byHandle;
    int lastHandle = 0;
};

// Never destroyed: a detached thread may still end a program while the
// process exits.
Children& children = *new Children;

// The system calls themselves: this C library's header declares its
// wrappers without C linkage, so C++ cannot call them.
int OpenProcessDescriptor(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
}

void SignalThroughDescriptor(int pidfd, int signal) {
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U);
}

// Reaps the child when it has ended. True when it is gone: reaped here, or
// already reaped by someone else (then only the descriptor knew it).
bool ReapIfEnded(const Child& child) {
    siginfo_t info{};
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(child.pidfd), &info,
               WEXITED | WNOHANG) != 0) {
        return errno == ECHILD;
    }
    return info.si_pid != 0;
}

// Waits, without holding any lock, until the child has ended or limitMs real
// milliseconds have passed; the descriptor becomes readable when it ends.
bool WaitForEnd(const Child& child, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (ReapIfEnded(child)) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd descriptor{child.pidfd, POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

// The program gets a clean start: the signals this program blocks or
// ignores (the session-end watch blocks TERM and INT) must not leave it deaf
// to being ended, and our sockets and files are none of its business.
struct SpawnSettings {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    bool haveAttributes = false;
    bool haveActions = false;
    bool ready = false;

    SpawnSettings() {
        haveAttributes = posix_spawnattr_init(&attributes) == 0;
        haveActions = posix_spawn_file_actions_init(&actions) == 0;
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        ready = haveAttributes && haveActions &&
                posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                posix_spawnattr_setflags(&attributes, flags) == 0 &&
                posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    }
    ~SpawnSettings() {
        if (haveActions) {
            posix_spawn_file_actions_destroy(&actions);
        }
        if (haveAttributes) {
            posix_spawnattr_destroy(&attributes);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

int StartProgram(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    SpawnSettings settings;
    if (!settings.ready) {
        return -1;
    }
    pid_t pid = -1;
    // posix_spawn reports a missing or non-executable file as its result
    // (glibc uses a pipe back from the child), so a failed start is a -1 here
    // and not a child that exits with 127.
    if (posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attributes, argv.data(),
                    environ) != 0) {
        return -1;
    }
    // The child is ours and not yet reaped, so its id cannot have passed to
    // another process before the descriptor holds it.
    const int pidfd = OpenProcessDescriptor(pid);
    if (pidfd < 0) {
        // Without a descriptor it could not be ended safely later.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return -1;
    }
    std::lock_guard<std::mutex> guard(children.mutex);
    if (++children.lastHandle <= 0) {
        children.lastHandle = 1;
    }
    children.byHandle[children.lastHandle] = Child{pid, pidfd};
    return children.lastHandle;
}

bool ProgramIsRunning(int handle) {
    std::lock_guard<std::mutex> guard(children.mutex);
    const auto found = children.byHandle.find(handle);
    if (found == children.byHandle.end()) {
        return false;
    }
    if (!ReapIfEnded(found->second)) {
        return true;
    }
    close(found->second.pidfd);
    children.byHandle.erase(found);
    return false;
}

bool EndProgram(int handle, int graceMs) {
    Child child;
    {
        std::lock_guard<std::mutex> guard(children.mutex);
        const auto found = children.byHandle.find(handle);
        if (found == children.byHandle.end()) {
            return true;
        }
        child = found->second;
        children.byHandle.erase(found);
    }
    // Signals go through the descriptor: once the process is gone they reach
    // nobody, whatever now carries its old id.
    bool gone = ReapIfEnded(child);
    if (!gone) {
        SignalThroughDescriptor(child.pidfd, SIGTERM);
        gone = WaitForEnd(child, graceMs);
    }
    if (!gone) {
        SignalThroughDescriptor(child.pidfd, SIGKILL);
        gone = WaitForEnd(child, kKillWaitMs);
    }
    close(child.pidfd);
    return gone;
}
