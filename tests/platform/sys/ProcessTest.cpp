#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Files.h"
#include "Process.h"
#include "TempFolder.h"

TEST(Process, StartTellRunningAndEnd) {
    const int pid = StartProgram("/bin/sleep", {"30"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ProgramIsRunning(pid));
    EXPECT_TRUE(EndProgram(pid));
    EXPECT_FALSE(ProgramIsRunning(pid));
}

TEST(Process, ProgramThatIgnoresTheRequestIsKilled) {
    // The shell traps TERM, so only the kill after the grace time ends it.
    const int pid = StartProgram("/bin/sh", {"-c", "trap '' TERM; while :; do sleep 0.05; done"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(EndProgram(pid, 200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(ProgramIsRunning(pid));
}

TEST(Process, EndedProgramIsNotRunning) {
    const int pid = StartProgram("/bin/true", {});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ProgramIsRunning(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ProgramIsRunning(pid));
    EXPECT_TRUE(EndProgram(pid));
}

TEST(Process, MissingProgramFailsToStart) {
    TempFolder dir;
    EXPECT_EQ(StartProgram(dir / "Lumivue", {}), -1);
    EXPECT_FALSE(ProgramIsRunning(-1));
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    // No shell stands between: quotes, blanks and semicolons are just text.
    TempFolder dir;
    const std::string odd = dir / "a b;touch x\"y";
    const int pid = StartProgram("/usr/bin/touch", {odd});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ProgramIsRunning(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(FileExists(odd));
    EXPECT_FALSE(FileExists(dir / "x\"y"));
    EXPECT_FALSE(FileExists("x\"y"));
}
