#pragma once

// The child processes of the tests: loopback addresses for the simulated
// peers (tests run side by side, each with peers of its own, so each start
// spreads its first choice by process and walks on from it through
// 127.0.0.10 to 127.0.0.239), and waiting for a child or ending it.

#include <spawn.h>
#include <sys/types.h>

#include <string>

inline constexpr int LOOPBACK_HOST_TRIES = 64;

// The address of the given try (0 to LOOPBACK_HOST_TRIES - 1) of one start,
// from the first host that FirstLoopbackHost chose for it.
int FirstLoopbackHost();
std::string LoopbackHostAddress(int first, int attempt);

// The exit status a simulator ends with when its address is taken.
inline constexpr int EXIT_ADDRESS_TAKEN = 4;

// Of a waitpid status: the exit status, or 128 plus the signal.
int ExitStatusOf(int status);

// Waits until the child ends, killing it when it has not ended after limitMs
// real milliseconds; returns its exit status.
int WaitForChild(pid_t pid, int limitMs);
// Ends the child with SIGTERM, with SIGKILL when it has not ended after 5 s,
// and returns its exit status.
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
