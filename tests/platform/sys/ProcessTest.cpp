#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "Files.h"
#include "Process.h"
#include "TempFolder.h"

namespace {

// Waits (at most five seconds) until the condition holds.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The text of a file that a started program writes whole (by renaming it
// into place); empty when it does not appear.
std::string WaitForFile(const std::string& path) {
    if (!WaitUntil([&] { return FileExists(path); })) {
        return {};
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The start of a shell command line that writes the shell's process id to
// the file "$1".
const char* const kReportPid = "echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; ";

// Gives the next new process of this namespace the id `pid`; false where the
// system does not let us.
bool OfferProcessId(int pid) {
    std::ofstream lastPid("/proc/sys/kernel/ns_last_pid");
    lastPid << pid - 1;
    lastPid.flush();
    return lastPid.good();
}

}  // namespace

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

TEST(Process, AnEndedProgramIsNeverSignalledThroughItsOldProcessId) {
    // The old id passes to a newer child of ours; ending the old handle must
    // leave that child alone, whoever reaped the old program.
    struct Case {
        const char* reapedBy;
        bool reapHere;  // through ProgramIsRunning, else by a wait elsewhere
    };
    for (const Case& c : {Case{"ProgramIsRunning", true}, Case{"a wait elsewhere", false}}) {
        TempFolder dir;
        const int old = StartProgram("/bin/sh", {"-c", kReportPid, "sh", dir / "old"});
        ASSERT_GT(old, 0);
        const int oldPid = std::atoi(WaitForFile(dir / "old").c_str());
        ASSERT_GT(oldPid, 1) << c.reapedBy;
        if (c.reapHere) {
            ASSERT_TRUE(WaitUntil([&] { return !ProgramIsRunning(old); }));
        } else {
            int status = 0;
            ASSERT_EQ(waitpid(oldPid, &status, 0), oldPid);
        }

        int victim = -1;
        int victimPid = 0;
        for (int attempt = 0; attempt < 50 && victimPid != oldPid; ++attempt) {
            if (victim > 0) {
                EndProgram(victim);
            }
            DeleteFile(dir / "victim");
            if (!OfferProcessId(oldPid)) {
                GTEST_SKIP() << "process ids cannot be chosen here";
            }
            victim = StartProgram(
                "/bin/sh", {"-c", std::string(kReportPid) + "exec sleep 30", "sh", dir / "victim"});
            ASSERT_GT(victim, 0);
            victimPid = std::atoi(WaitForFile(dir / "victim").c_str());
        }
        if (victimPid != oldPid) {
            EndProgram(victim);
            GTEST_SKIP() << "the old process id went to another process";
        }

        EXPECT_TRUE(EndProgram(old)) << c.reapedBy;
        EXPECT_FALSE(ProgramIsRunning(old)) << c.reapedBy;
        EXPECT_TRUE(ProgramIsRunning(victim)) << c.reapedBy;
        EXPECT_TRUE(EndProgram(victim));
    }
}

TEST(Process, StartedProgramGetsACleanStart) {
    // Whatever this program blocks, ignores or has open stays behind: the
    // session-end watch blocks TERM, which would leave the viewer deaf to
    // being ended.
    TempFolder dir;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    sigset_t oldMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldAction {};
    sigaction(SIGUSR2, &ignore, &oldAction);
    const int open = ::open("/dev/null", O_RDONLY);  // inheritable

    // The shell reads its own status with builtins only: before it forks a
    // command, the shell blocks every signal for a moment, and a command
    // that read the shell's status then would see them blocked.
    const std::string script =
        "while read -r key value; do case $key in SigBlk:|SigIgn:) echo \"$key $value\";; "
        "esac; done < /proc/$$/status > \"$1.tmp\"; "
        "[ -e /proc/$$/fd/" +
        std::to_string(open) +
        " ] && echo inherited >> \"$1.tmp\"; "
        "mv \"$1.tmp\" \"$1\"";
    const int handle = StartProgram("/bin/sh", {"-c", script, "sh", dir / "start"});
    close(open);
    sigaction(SIGUSR2, &oldAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ASSERT_GT(open, 2);
    ASSERT_GT(handle, 0);

    // The C library keeps its own two internal signals ignored in every
    // child; only ours count.
    std::istringstream report(WaitForFile(dir / "start"));
    std::string name;
    std::string mask;
    report >> name >> mask;
    ASSERT_EQ(name, "SigBlk:");
    const unsigned long long blockedInChild = std::stoull(mask, nullptr, 16);
    report >> name >> mask;
    ASSERT_EQ(name, "SigIgn:");
    const unsigned long long ignoredInChild = std::stoull(mask, nullptr, 16);
    const auto bit = [](int signal) { return 1ULL << (signal - 1); };
    EXPECT_EQ(blockedInChild & (bit(SIGTERM) | bit(SIGUSR1)), 0U);
    EXPECT_EQ(ignoredInChild & bit(SIGUSR2), 0U);
    report >> name;
    EXPECT_NE(name, "inherited");
    EndProgram(handle);
}
