/*
 * Runs a program with its output and error streams sent to two files in a temporary folder, and
 * reads them back after it has ended. With files instead of pipes, a program that writes a lot
 * cannot block on a full pipe while the caller only waits. A failed spawn throws, whereas the
 * program's own failure shows only in the status.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ChildProcess.h"
#include "TempFolder.h"

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The pointers lead into the strings of words, which must outlive them and stay unchanged until
// the spawn. The null at the end marks the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramOutput RunProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment, int limitMs) {
    TempFolder folder;
    const std::string outPath = folder / "out";
    const std::string errPath = folder / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> variables = environment;
    std::vector<char*> argv = Pointers(words);
    std::vector<char*> envp = Pointers(variables);
    pid_t pid = -1;
    const SpawnWithNoSignalBlocked attributes;
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    ProgramOutput output;
    if (limitMs > 0) {
        output.status = WaitForChild(pid, limitMs);
    } else {
        int status = 0;
        // A signal may interrupt the wait; without the retry, status would stay 0 and read as a
        // successful exit.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        output.status = ExitStatusOf(status);
    }
    output.out = ReadWhole(outPath);
    output.err = ReadWhole(errPath);
    return output;
}
