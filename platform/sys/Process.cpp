#include "Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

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

    pid_t pid = -1;
    // posix_spawn reports a missing or non-executable file as its result
    // (glibc uses a pipe back from the child), so a failed start is a -1 here
    // and not a child that exits with 127.
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return static_cast<int>(pid);
}

bool ProgramIsRunning(int pid) {
    if (pid <= 0) {
        return false;
    }
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == 0) {
        return true;
    }
    if (result < 0 && errno != ECHILD) {
        return kill(pid, 0) == 0;
    }
    return false;
}

bool EndProgram(int pid, int graceMs) {
    if (!ProgramIsRunning(pid)) {
        return true;
    }
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!ProgramIsRunning(pid)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    int status = 0;
    return waitpid(pid, &status, 0) == pid || !ProgramIsRunning(pid);
}
