// The program itself, its cycles writing to a measurement folder whose file
// system is frozen (as `fsfreeze -f` freezes it; a share that stops
// answering does the same): its measurement threads wait in the kernel in
// their writes, beyond the reach of any signal. SIGTERM ends the rest of the
// program within the session's limit, so that nothing of it is left waiting
// but those writes; once the file system is thawed the process is gone at
// once, and every file ends with a whole line. So too when the program's X
// server goes (the desktop session's display ends or crashes) while the
// disk holds its writes.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FreezableDisk.h"
#include "QvxSim.h"
#include "SpawnedProgram.h"
#include "XScreen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kScale = 0.05;
// The session's limit of the program (a minute of program time), in real
// seconds, and how far past it the end may come on a loaded machine: twice
// the limit breaks it.
constexpr double kSessionLimit = 60.0 * kScale;
constexpr double kMargin = kSessionLimit / 2;
// The longest any one state may take to come.
constexpr int kStateLimitMs = 60000;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The states of the program's threads ('R', 'S', 'D', 'Z' ...), one letter
// each.
std::string ThreadStates(pid_t pid) {
    std::string states;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end;
         it.increment(error)) {
        const std::string stat = ReadText(it->path().string() + "/stat");
        // "pid (name) S ...": the name may hold blanks and brackets.
        const std::size_t close = stat.rfind(") ");
        if (close != std::string::npos && close + 2 < stat.size()) {
            states += stat[close + 2];
        }
    }
    return states;
}

class FrozenDiskTest : public SpawnedProgramTest {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        environment_.push_back("ORVANE_TIME_SCALE=" + std::to_string(kScale));
        environment_.push_back("ORVANE_START_TIME=2009-03-10 10:00:00");
    }

    // The bytes of every CSV file of the measurement folder, and whether
    // each ends with a whole line.
    bool FilesEndWithWholeLines(std::string& which) const {
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            if (item.path().extension() != ".csv") {
                continue;
            }
            const std::string text = ReadText(item.path().string());
            if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
                which = item.path().filename().string();
                return false;
            }
        }
        return true;
    }
    std::size_t MeasureLines() const {
        std::size_t lines = 0;
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            if (item.path().filename().string().rfind("Measure_", 0) == 0) {
                const std::string text = ReadText(item.path().string());
                for (std::size_t at = text.find("\r\n"); at != std::string::npos;
                     at = text.find("\r\n", at + 2)) {
                    ++lines;
                }
            }
        }
        return lines;
    }

    // Starts the program as after a reboot, its cycles writing to a file
    // system of the test's own; once they have measured, freezes it until a
    // write waits in the kernel, and ends the program (`end`). Nothing of it
    // waits any more but the writes within the session's limit: the main
    // thread has ended (a zombie while the others are held) and every other
    // thread with it. Once thawed, the process is gone at once with
    // `status`, and every file ends with a whole line.
    void EndWhileTheDiskHoldsAWrite(const std::function<void()>& end, int status) {
        // Room above the 500 MB under which nothing is written; the image
        // is sparse, so it takes a few megabytes of the machine's disk.
        FreezableDisk disk(out_, 700 * 1000 * 1000);
        if (!disk.Mounted()) {
            GTEST_SKIP() << "no file system of its own to freeze: " << disk.Failure();
        }
        QvxSim sim(ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));
        Start({program_, WriteRunningRecoverFile(sim.Address()), "1"});
        // Two headers' lines and a measurement or more.
        ASSERT_TRUE(WaitFor([&] { return MeasureLines() >= 3; }, kStateLimitMs))
            << "no measurement\n"
            << ReadText(temp_ / "program.log");

        ASSERT_TRUE(disk.Freeze());
        ASSERT_TRUE(WaitFor([&] { return ThreadStates(pid_).find('D') != std::string::npos; },
                            kStateLimitMs))
            << "no write waits on the frozen disk: " << ThreadStates(pid_);

        const auto sent = Clock::now();
        end();
        const bool ended = WaitFor(
            [&] {
                const std::string states = ThreadStates(pid_);
                return states.find_first_not_of("DZ") == std::string::npos;
            },
            kStateLimitMs);
        const double took = SecondsSince(sent);
        EXPECT_TRUE(ended) << "threads still waiting: " << ThreadStates(pid_);
        EXPECT_LT(took, kSessionLimit + kMargin)
            << "the session's limit is " << kSessionLimit << " s";

        const auto thawed = Clock::now();
        ASSERT_TRUE(disk.Thaw());
        const int ending = WaitForChild(pid_, kStateLimitMs);
        const double gone = SecondsSince(thawed);
        pid_ = -1;
        EXPECT_EQ(ending, status) << ReadText(temp_ / "program.log");
        EXPECT_LT(gone, 2.0) << "the process lingered after the thaw";
        std::string which;
        EXPECT_TRUE(FilesEndWithWholeLines(which)) << which;
    }
};

TEST_F(FrozenDiskTest, SigtermEndsTheProgramButTheWritesTheKernelHolds) {
    EndWhileTheDiskHoldsAWrite([&] { ASSERT_EQ(kill(pid_, SIGTERM), 0); }, 0);
}

TEST_F(FrozenDiskTest, AnXServerThatGoesEndsTheProgramButTheWritesTheKernelHolds) {
    // With its window, on an X server of the test's own.
    auto display = std::make_unique<VirtualDisplay>(temp_ / "xvfb.log");
    ASSERT_FALSE(display->name().empty()) << ReadText(temp_ / "xvfb.log");
    std::erase(environment_, std::string("ORVANE_HEADLESS=1"));
    std::filesystem::create_directories(temp_ / "runtime");
    std::filesystem::permissions(temp_ / "runtime", std::filesystem::perms::owner_all);
    environment_.push_back("DISPLAY=" + display->name());
    environment_.push_back("XDG_RUNTIME_DIR=" + (temp_ / "runtime"));
    // No session bus here: without an address its library would try to
    // launch one through the X server.
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (temp_ / "no-session-bus"));
    // The toolkit ends the process when its display goes.
    EndWhileTheDiskHoldsAWrite([&] { display.reset(); }, 1);
    if (IsSkipped()) {
        return;
    }
    // Ended as the end of a session ends it: the recovery state stays.
    bool recover = false;
    for (const auto& file : std::filesystem::directory_iterator(temp_.path())) {
        recover = recover || file.path().filename().string().rfind("Recover_", 0) == 0;
    }
    EXPECT_TRUE(recover) << "no recover file left in the program's folder";
}

}  // namespace
