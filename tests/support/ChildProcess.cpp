/*
 * Spreads test peers over loopback addresses and starts, ends and reaps child processes. A starter
 * takes a first host number, turns it and the attempt number into an address, and can leave the
 * repeating to RetryPeerStart. Ending a child goes through one bounded wait, so a child that
 * ignores SIGTERM is killed when the limit passes.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

// The result lies in 10 to 239. Process 100 gets 700 % 230 + 10 = 20 on its first call and 33 on
// its second.
int FirstLoopbackHost() {
    static std::atomic<int> started{0};
    return static_cast<int>((static_cast<unsigned>(getpid()) * 7U +
                             static_cast<unsigned>(started.fetch_add(1)) * 13U) %
                            230U) +
           10;
}

// Wraps within the same range: first 239 with attempt 1 gives host 10. "first" must be at least
// 10.
std::string LoopbackHostAddress(int first, int attempt) {
    return "127.0.0." + std::to_string((first - 10 + attempt) % 230 + 10);
}

// At least one try is made, even with a limit of 0.
bool RetryPeerStart(const std::function<bool(int attempt)>& tryStart, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (int attempt = 0;; ++attempt) {
        if (tryStart(attempt)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Whoever holds the address may let it go meanwhile; a pause keeps
        // the tries from crowding a machine that is busy already.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A child ended by a signal gives 128 plus its number, as in a shell: 143 for SIGTERM.
int ExitStatusOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int EndChild(pid_t pid) {
    kill(pid, SIGTERM);
    return WaitForChild(pid, CHILD_END_LIMIT_MS);
}

int WaitForChild(pid_t pid, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // SIGKILL can't be ignored, so this blocking wait ends and leaves no zombie.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ExitStatusOf(status);
}

void UnblockSignalsInChild() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A spawned program inherits the caller's signal mask; with SIGTERM blocked, EndChild would have
// to wait out its limit.
SpawnWithNoSignalBlocked::SpawnWithNoSignalBlocked() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
}

SpawnWithNoSignalBlocked::~SpawnWithNoSignalBlocked() {
    posix_spawnattr_destroy(&attributes_);
}
