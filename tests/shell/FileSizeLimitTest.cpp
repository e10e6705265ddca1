// The program under a file-size limit of its process (ulimit -f), as an
// operator's shell or service may start it: its cycles against the
// simulated instrument fill a measurement file up to the limit, and the
// program neither ends (SIGXFSZ) nor loses the results that follow: they go
// on in the stamp's next file, and the full one ends with its last whole
// line.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "QvxSim.h"
#include "SpawnedProgram.h"

namespace {

// The longest any one state may take to come.
constexpr int kStateLimitMs = 60000;
// Room for a header and some lines of each CSV file, and for the settings,
// recover and registry files the program saves again while it runs.
constexpr rlim_t kFileSizeLimit = 4096;

class FileSizeLimitTest : public SpawnedProgramTest {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        // A Tuesday morning, when the file's first entry is active.
        environment_.push_back("ORVANE_TIME_SCALE=0.02");
        environment_.push_back("ORVANE_START_TIME=2009-03-10 10:00:00");
    }

    // The first CSV file of the measurement folder whose name ends so.
    std::string FileEnding(const std::string& ending) const {
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            const std::string name = item.path().filename().string();
            if (name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                return item.path().string();
            }
        }
        return "";
    }

    // Whether the program has ended (it is then reaped, its status kept).
    bool Ended() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            endStatus_ = ExitStatusOf(status);
        }
        return pid_ < 0;
    }

    int endStatus_ = -1;
};

TEST_F(FileSizeLimitTest, TheProgramOutlivesItsLimitAndGoesOnInTheNextFile) {
    QvxSim sim(ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));
    const std::string recover = WriteRunningRecoverFile(sim.Address());

    // Started with "Run last settings": the cycles start by themselves.
    Start({program_, recover, "1"});
    // The limit comes once the first measurement file is open, not at the
    // start: ThreadSanitizer's runtime writes a file of its own while the
    // program starts, and dies on a bus error when that file cannot grow.
    ASSERT_TRUE(
        WaitFor([&] { return Ended() || !FileEnding("][000].csv").empty(); }, kStateLimitMs))
        << "no measurement file\n"
        << ReadText(temp_ / "program.log");
    ASSERT_FALSE(Ended()) << "status " << endStatus_ << "\n" << ReadText(temp_ / "program.log");
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    ASSERT_EQ(prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr), 0);
    for (const auto& item : std::filesystem::directory_iterator(out_)) {
        ASSERT_LT(item.file_size(), kFileSizeLimit) << item.path() << " grew past its limit";
    }

    // The next file's header is written just after the file is made.
    const auto headerOf = [](const std::string& text) {
        const std::size_t end = text.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : text.substr(0, end + 4);
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended()) {
                return true;
            }
            const std::string next = FileEnding("][001].csv");
            return !next.empty() && !headerOf(ReadText(next)).empty();
        },
        kStateLimitMs))
        << "no file past the limit\n"
        << ReadText(temp_ / "program.log");
    ASSERT_FALSE(Ended()) << "the program ended at its file-size limit, status " << endStatus_
                          << "\n"
                          << ReadText(temp_ / "program.log");

    const std::string next = FileEnding("][001].csv");
    std::string first = next;
    first.replace(first.size() - std::string("001].csv").size(), 3, "000");
    const std::string full = ReadText(first);
    ASSERT_GT(full.size(), kFileSizeLimit / 2) << first;
    EXPECT_LE(full.size(), kFileSizeLimit) << first;
    EXPECT_EQ(full.substr(full.size() - 2), "\r\n") << "the full file ends with a whole line";
    const std::string header = headerOf(full);
    ASSERT_FALSE(header.empty()) << first;
    EXPECT_EQ(headerOf(ReadText(next)), header) << "the next file has its header";

    // The end of the session ends it as usual.
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    const int status = WaitForChild(pid_, kStateLimitMs);
    pid_ = -1;
    EXPECT_EQ(status, 0) << ReadText(temp_ / "program.log");
}

}  // namespace
