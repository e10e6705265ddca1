#pragma once

// What the fault tests share: the process's own resources as the kernel
// counts them, and ErrorHandling with a record of who called it with what.

#include <string>
#include <vector>

// Threads (/proc/self/task), open file descriptors (/proc/self/fd) and the
// sockets among them.
struct ProcessResources {
    int threads = 0;
    int fds = 0;
    int sockets = 0;
    bool operator==(const ProcessResources&) const = default;
};
ProcessResources CountProcessResources();
std::string ToText(const ProcessResources& resources);

// One call of ErrorHandling as the recording hook saw it.
struct ShownError {
    std::string text;
    int thread = 0;            // a small number per calling thread, from 1
    bool measurement = false;  // called with a measurement thread's context
    int result = -1;           // what ErrorHandling returned
};

// Installs the recording hook in front of the shell's ErrorHandling and
// forgets what it saw; call after the program has been started.
void RecordErrorHandling();
// The calls so far, oldest first (those still waiting show result -1).
std::vector<ShownError> RecordedErrors();
void ForgetRecordedErrors();
