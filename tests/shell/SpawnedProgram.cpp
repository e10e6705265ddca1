/*
 * Puts a built program into the test's own folder, starts it with a closed environment and at the
 * end searches its log for sanitizer reports. SetUp prepares the program's path, the measurement
 * folder and the environment; Start hands the environment to the child and keeps its process id
 * for TearDown. Runs append to one log, so the final search covers them together. The free
 * functions edit settings text and take a desktop entry apart, which lets a test start the program
 * by its own Exec line.
 */
#include "SpawnedProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"

// Gives "" for a file that cannot be opened, so TearDown also works when nothing was started.
// Binary mode keeps the "\r\n" that the replacements below search for.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SpawnedProgramTest::WriteRunningRecoverFile(const std::string& address) {
    std::string file = ReadText(std::string(ORVANE_SOURCE_DIR) + "/tests/shell/settings/dvbt2.cfg");
    Replace(file, "192.168.1.20", address);
    // The heading is part of the pattern because "/tmp" or "2" alone could match an earlier place
    // in the file.
    Replace(file, "# Measurement folder\r\n/tmp", "# Measurement folder\r\n" + out_);
    Replace(file, "# Recover mode\r\n2", "# Recover mode\r\n1");
    Replace(file, "Analyzer 00:0A:1B:00:00:35 Port 1", "Analyzer 00:0A:1B:00:00:12 Port 2");
    Replace(file, "Analyzer 00:0A:1B:00:01:7F Port 2", "Analyzer 00:0A:1B:00:01:00 Port 4");
    const std::string path = temp_ / "Recover_first_2009-03-14_06-05-07123.cfg";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // Ends Replace but not its caller, which goes on with the text unchanged.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

std::string EntryValue(const std::string& entryText, const std::string& key) {
    std::istringstream in(entryText);
    std::string line;
    while (std::getline(in, line)) {
        // Matches at the start of the line with the "=" included, so "Exec" does not find
        // "TryExec=".
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

std::vector<std::string> ExecArguments(const std::string& entryText) {
    const std::string exec = EntryValue(entryText, "Exec");
    std::string value;
    // Undoes the file's own escaping first, as the quoting rules apply to its result: four
    // backslashes become two here and one in the quoted argument below.
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') {
            ++i;
        }
        value += exec[i];
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    // Remembers that quotes were seen, so "" yields an empty argument while a run of spaces yields
    // none.
    bool any = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) {
                arguments.push_back(current);
            }
            current.clear();
            any = false;
        } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
            current += value[++i];
        } else {
            current += c;
        }
    }
    if (any || !current.empty()) {
        arguments.push_back(current);
    }
    return arguments;
}

void SpawnedProgramTest::SetUp() {
    const char* built = std::getenv("ORVANE_PROGRAM_PATH");
    ASSERT_NE(built, nullptr) << "ORVANE_PROGRAM_PATH names no program to start";
    program_ = temp_ / std::filesystem::path(built).filename().string();
    // A hard link fails when the two folders are on different file systems; then the program is
    // copied.
    if (link(built, program_.c_str()) != 0) {
        std::filesystem::copy_file(built, program_);
    }
    out_ = temp_ / "out";
    std::filesystem::create_directories(out_);
    environment_ = {"ORVANE_HEADLESS=1", "ORVANE_REGISTRY=" + (temp_ / "registry"),
                    "XDG_CONFIG_HOME=" + (temp_ / "config"), "HOME=" + temp_.path()};
    // The child gets just the variables listed, so the sanitizer options must be passed on by
    // name.
    for (const char* keep :
         {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) {
            environment_.push_back(std::string(keep) + "=" + value);
        }
    }
}

void SpawnedProgramTest::TearDown() {
    // Ends the program before the log is read, so nothing is still being written to it.
    if (pid_ > 0) {
        EndChild(pid_);
    }
    // The program runs in the test's sanitizer build: a report of any of its
    // runs (a killed one has none to give) fails the test as one of its own
    // would.
    const std::string log = ReadText(temp_ / "program.log");
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                               "WARNING: ThreadSanitizer", "runtime error:"}) {
        const std::size_t at = log.find(report);
        EXPECT_EQ(at, std::string::npos) << "the program's log:\n"
                                         << log.substr(at == std::string::npos ? 0 : at, 4000);
    }
}

void SpawnedProgramTest::Start(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        // The pointers borrow from the caller's strings and environment_, which outlive the spawn
        // call. Both arrays must end with a null pointer.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment_) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = temp_ / "program.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Runs after the open, so that standard error joins standard output in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const SpawnWithNoSignalBlocked attributes;
    // Overwrites pid_: a test that starts a second program has to end the first itself.
    const int started =
        posix_spawn(&pid_, argv[0], &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(started, 0);
}

std::string SpawnedProgramTest::Entry() const {
    const std::string folder = temp_ / "config/autostart";
    // Iterating over a missing folder would throw.
    if (!std::filesystem::is_directory(folder)) {
        return "";
    }
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() == ".desktop") {
            return file.path().string();
        }
    }
    return "";
}

ino_t SpawnedProgramTest::Inode(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}
