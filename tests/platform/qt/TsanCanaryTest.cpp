// ThreadSanitizer still sees our races under the suppressions of the test
// run: a program of this build with a race planted between a worker thread
// and a callback of the window's event loop (TsanCanaryProgram.cpp) must be
// reported, with the options and suppressions that every test runs under.
// A suppression that names a library matches a report whenever any frame
// lies in it, and every callback of the window runs below Qt's event loop:
// such an entry would hide every race between a worker and the window.
//
// What the suppressions cannot see, a worker that reads a string's buffer
// while Qt reallocates it, is planted as well: with an empty suppression
// file it must be reported, so that the sanitizer of this build is known to
// find such a race where the suppressions do not hide it (tests/tsan.supp).
//
// In a build without ThreadSanitizer the races happen unseen: the tests
// check only that the planted program runs both sides of each and ends.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"

extern char** environ;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr
};

// Runs the planted program with the case named by argument (empty: the
// first), under the environment of the test with TSAN_OPTIONS replaced when
// options is not null.
Outcome RunPlantedProgram(const TempFolder& folder, const std::string& argument = {},
                          const char* options = nullptr) {
    Outcome run;
    const char* program = std::getenv("ORVANE_CANARY_PROGRAM");
    if (program == nullptr) {
        ADD_FAILURE() << "ORVANE_CANARY_PROGRAM names no program";
        return run;
    }
    const std::string log = folder / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const SpawnWithNoSignalBlocked attributes;
    std::vector<char*> arguments{const_cast<char*>(program)};
    if (!argument.empty()) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    const std::string replaced = options == nullptr ? "" : std::string("TSAN_OPTIONS=") + options;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (options == nullptr || std::strncmp(*entry, "TSAN_OPTIONS=", 13) != 0) {
            environment.push_back(*entry);
        }
    }
    if (options != nullptr) {
        environment.push_back(const_cast<char*>(replaced.c_str()));
    }
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, attributes.get(), arguments.data(),
                                    environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    // A Qt program's start and end under the sanitizer take a second or
    // two; a loaded machine several times that.
    run.status = WaitForChild(pid, 60000);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

}  // namespace

TEST(TsanCanary, ARaceBetweenAWorkerAndAWindowCallbackIsReported) {
    TempFolder folder;
    if (!kThreadSanitizer) {
        const Outcome run = RunPlantedProgram(folder);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("planted race ran: "), std::string::npos) << run.output;
        return;
    }
    // The options of every test of the build, the suppressions among them,
    // reach the planted program as they reach the programs the tests start.
    const char* options = std::getenv("TSAN_OPTIONS");
    ASSERT_NE(options, nullptr);
    ASSERT_NE(std::string(options).find(std::string("suppressions=") + ORVANE_SOURCE_DIR +
                                        "/tests/tsan.supp"),
              std::string::npos)
        << options;

    const Outcome run = RunPlantedProgram(folder);
    EXPECT_NE(run.status, 0) << "the sanitizer halts on the report";
    EXPECT_NE(run.output.find("WARNING: ThreadSanitizer: data race"), std::string::npos)
        << run.output;
    // The planted race, not another: both sides named, the reading one
    // below the Qt event loop (the sanitizer names the uninstrumented
    // frames only by their library).
    EXPECT_NE(run.output.find("WritePlanted"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ReadPlanted"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("libQt6Core.so"), std::string::npos) << run.output;
}

// A worker keeps the pointer that QString::constData() gave it while the
// window's callback appends to the string: Qt reallocates the buffer inside
// Qt Core, where the suppressions' called_from_lib entries leave its accesses
// out. Run with our options and an empty suppression file, the race is
// reported; under our suppressions it is not, which is what the header of
// tests/tsan.supp warns of.
TEST(TsanCanary, AWorkerReadingAStringThatQtReallocatesIsReportedWithoutSuppressions) {
    TempFolder folder;
    if (!kThreadSanitizer) {
        const Outcome run = RunPlantedProgram(folder, "kept-text");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("kept text race ran: "), std::string::npos) << run.output;
        return;
    }
    const char* inherited = std::getenv("TSAN_OPTIONS");
    ASSERT_NE(inherited, nullptr);
    std::string options = inherited;
    const std::string ours = std::string("suppressions=") + ORVANE_SOURCE_DIR + "/tests/tsan.supp";
    const std::size_t at = options.find(ours);
    ASSERT_NE(at, std::string::npos) << options;
    const std::string empty = folder / "empty.supp";
    std::ofstream(empty).close();
    options.replace(at, ours.size(), "suppressions=" + empty);

    const Outcome run = RunPlantedProgram(folder, "kept-text", options.c_str());
    EXPECT_NE(run.status, 0) << "the sanitizer halts on the report";
    EXPECT_NE(run.output.find("WARNING: ThreadSanitizer: data race"), std::string::npos)
        << run.output;
    // The planted race: the worker's reads, and Qt's reallocation of the
    // buffer under them.
    EXPECT_NE(run.output.find("ReadKeptText"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("QArrayData::reallocateUnaligned"), std::string::npos) << run.output;
}
