#pragma once

// The child processes of the tests: loopback addresses for the simulated
// peers (tests run side by side, each with peers of its own, so each start
// spreads its first choice by process and walks on from it through
// 127.0.0.10 to 127.0.0.239), and waiting for a child or ending it.

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>

// The address of the given try (0, 1, 2 ...) of one start, from the first
// host that FirstLoopbackHost chose for it; after the last host the tries go
// round again.
int FirstLoopbackHost();
std::string LoopbackHostAddress(int first, int attempt);

// The exit status a simulator ends with when its address is taken.
inline constexpr int EXIT_ADDRESS_TAKEN = 4;

// How long the start of a simulated peer (or snmpd) may take in all, over
// every address it tries and its wait for the peer to answer: a minute, as
// the tests' other waits, since a busy machine may run the sanitized peers
// slowly and other tests' peers may hold many addresses for a while.
inline constexpr int PEER_START_LIMIT_MS = 60000;

// Calls tryStart(attempt) for the attempts 0, 1, 2 ... until it returns true
// (started) or limitMs real milliseconds have passed, with a short pause after
// each try that returned false (the address was taken); the callable gives
// the address for the attempt, a new one (LoopbackHostAddress, which goes
// round all of them) or the same one again. A try that fails for another
// reason throws, and that ends the start. False when no try started it.
bool RetryPeerStart(const std::function<bool(int attempt)>& tryStart,
                    int limitMs = PEER_START_LIMIT_MS);

// Of a waitpid status: the exit status, or 128 plus the signal.
int ExitStatusOf(int status);

// The longest a child that was asked to end, or whose output ended, may take
// to go before it counts as hung and is killed: the limit the program's own
// session end has. A loaded machine can keep a sanitizer build from ending
// for seconds; a child that ends at once costs no more for it.
inline constexpr int CHILD_END_LIMIT_MS = 60000;

// Waits until the child ends, killing it when it has not ended after limitMs
// real milliseconds; returns its exit status.
int WaitForChild(pid_t pid, int limitMs);
// Ends the child with SIGTERM, with SIGKILL when it has not ended within
// CHILD_END_LIMIT_MS, and returns its exit status.
int EndChild(pid_t pid);

// A test that ran the program in its own process still blocks the
// session-end signals there, and a child inherits the blocked set: the
// simulators, snmpd and the programs the tests start must take SIGTERM.
// In a forked child before execve:
void UnblockSignalsInChild();
// For posix_spawn: attributes that start the child with no signal blocked.
class SpawnWithNoSignalBlocked {
  public:
    SpawnWithNoSignalBlocked();
    ~SpawnWithNoSignalBlocked();
    SpawnWithNoSignalBlocked(const SpawnWithNoSignalBlocked&) = delete;
    SpawnWithNoSignalBlocked& operator=(const SpawnWithNoSignalBlocked&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};
