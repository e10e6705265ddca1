// The restart after a reboot, end to end: the program runs its cycles
// against the simulated instrument, dies (SIGKILL, or SIGTERM as at the end
// of the session), and is started again exactly as its autostart entry says;
// after the grace period the cycles go on, running or paused as the recover
// mode of the file says.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "QvxSim.h"
#include "SpawnedProgram.h"

namespace {

// The longest any one state may take to come.
constexpr int kStateLimitMs = 60000;

class RecoverRestartTest : public SpawnedProgramTest,
                           public ::testing::WithParamInterface<std::tuple<int, const char*>> {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        // A Tuesday morning: the file's entries are active on weekdays from
        // 06:00 to 22:30, whatever the time the test runs at.
        environment_.push_back("ORVANE_TIME_SCALE=0.02");
        environment_.push_back("ORVANE_START_TIME=2009-03-10 10:00:00");
    }

    // A few requests of the cycles since the log was cleared.
    static bool Requests(QvxSim& sim) { return sim.RequestLog().size() >= 5; }
};

TEST_P(RecoverRestartTest, TheCyclesGoOnAfterTheRestart) {
    const int signal = std::get<0>(GetParam());
    const std::string mode = std::get<1>(GetParam());
    QvxSim sim(ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));

    // The first run is itself a recovery of a file with "Run last settings".
    const std::string first = WriteRunningRecoverFile(sim.Address());
    Start({program_, first, "1"});
    ASSERT_TRUE(WaitFor([&] { return !Entry().empty(); }, kStateLimitMs)) << "no autostart entry";
    // The entry is written as the cycles start: what the instrument hears
    // from now on are the cycles.
    sim.ClearLog();
    ASSERT_TRUE(WaitFor([&] { return Requests(sim); }, kStateLimitMs))
        << "no cycles\n"
        << ReadText(temp_ / "program.log");
    const std::string entry = Entry();
    std::vector<std::string> arguments = ExecArguments(ReadText(entry));
    ASSERT_EQ(arguments.size(), 3u) << ReadText(entry);
    EXPECT_EQ(arguments[0], program_);
    EXPECT_EQ(arguments[2], "1");
    const std::string recover = arguments[1];
    EXPECT_EQ(recover.rfind(temp_ / "Recover_DvbT2_", 0), 0u) << recover;
    EXPECT_NE(recover.find("_2009-03-14_06-05-07123.cfg"), std::string::npos)
        << "the run goes on with the stamp of the file it was started with";

    ASSERT_EQ(kill(pid_, signal), 0);
    const int status = WaitForChild(pid_, 60000);
    pid_ = -1;
    if (signal == SIGTERM) {
        // The end of the session: the program ends its cycles and itself.
        EXPECT_EQ(status, 0) << ReadText(temp_ / "program.log");
    }
    ASSERT_EQ(Entry(), entry) << "the entry survives the end of the program";
    ASSERT_TRUE(std::filesystem::exists(recover));
    // Still the running state of the cycles: the end did not record them as
    // stopped or paused.
    EXPECT_EQ(ExecArguments(ReadText(entry)), arguments);
    if (mode != "1") {
        std::string saved = ReadText(recover);
        Replace(saved, "# Recover mode\r\n1", "# Recover mode\r\n" + mode);
        std::ofstream(recover, std::ios::binary) << saved;
    }

    // The reboot: the session starts what the entry says.
    const ino_t before = Inode(entry);
    sim.ClearLog();
    Start(arguments);
    ASSERT_TRUE(WaitFor([&] { return Inode(entry) != 0 && Inode(entry) != before; }, kStateLimitMs))
        << "the restarted cycles do not write their state\n"
        << ReadText(temp_ / "program.log");
    const std::vector<std::string> again = ExecArguments(ReadText(entry));
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1], recover) << "the same file and entry are replaced";
    // One entry (a replacement of it may be on its way as a temporary file).
    int entries = 0;
    for (const auto& item : std::filesystem::directory_iterator(temp_ / "config/autostart")) {
        entries += item.path().extension() == ".desktop" ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
    if (mode == "2") {
        // The start writes its running state before the pause that follows.
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<std::string> now = ExecArguments(ReadText(entry));
                return now.size() == 3 && now[2] == "2";
            },
            kStateLimitMs))
            << "paused by the recover mode";
    } else {
        EXPECT_EQ(again[2], "1");
        sim.ClearLog();
        EXPECT_TRUE(WaitFor([&] { return Requests(sim); }, kStateLimitMs))
            << "the cycles do not run";
    }
}

// A run that ended (the end of the session) while a file of an entry was
// shut with a torn line, its cut failing too, leaves that line to its
// restart after a reboot, which sets every entry up anew: the restart cuts
// it back before any new file of the entry opens.
class RestartAfterATornLineTest : public SpawnedProgramTest {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        environment_.push_back("ORVANE_TIME_SCALE=0.02");
        environment_.push_back("ORVANE_START_TIME=2009-03-10 10:00:00");
    }

    // The newest measurement file of the folder with a line after its
    // header, and the files of its name stem.
    std::string NewestMeasureFileWithALine() const {
        std::string newest;
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            const std::string path = item.path().string();
            const std::string text = ReadText(path);
            if (item.path().filename().string().rfind("Measure_", 0) == 0 &&
                text.find("\r\n\r\n") + 4 < text.size() && path > newest) {
                newest = path;
            }
        }
        return newest;
    }
    std::size_t FilesOfStem(const std::string& path) const {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string stem = name.substr(0, name.rfind('[', name.rfind('[') - 1));
        std::size_t count = 0;
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            count += item.path().filename().string().rfind(stem + "[", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(RestartAfterATornLineTest, TheRestartCutsBackTheTornLineBeforeTheEntrysNextFile) {
    QvxSim sim(ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));
    Start({program_, WriteRunningRecoverFile(sim.Address()), "1"});
    ASSERT_TRUE(WaitFor([&] { return !NewestMeasureFileWithALine().empty(); }, kStateLimitMs))
        << "no measurement\n"
        << ReadText(temp_ / "program.log");
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    ASSERT_EQ(WaitForChild(pid_, kStateLimitMs), 0) << ReadText(temp_ / "program.log");
    pid_ = -1;
    const std::string entry = Entry();
    ASSERT_FALSE(entry.empty()) << "the recovery state is kept";

    // What the run left: its newest file ends inside a line.
    const std::string file = NewestMeasureFileWithALine();
    const std::string whole = ReadText(file);
    ASSERT_EQ(whole.substr(whole.size() - 2), "\r\n");
    std::ofstream(file, std::ios::binary | std::ios::app) << "2009-03-10;10:0";
    const std::size_t files = FilesOfStem(file);

    Start(ExecArguments(ReadText(entry)));
    ASSERT_TRUE(WaitFor([&] { return FilesOfStem(file) > files; }, kStateLimitMs))
        << "the entry writes no new file\n"
        << ReadText(temp_ / "program.log");
    EXPECT_EQ(ReadText(file), whole);
}

// Killed, or ended with the session (SIGTERM); then restarted with "Run
// last settings" (1), "Pause last settings" (2), or "Restore last state" (0),
// which runs them again because they were running.
INSTANTIATE_TEST_SUITE_P(Signals, RecoverRestartTest,
                         ::testing::Values(std::make_tuple(SIGKILL, "1"),
                                           std::make_tuple(SIGKILL, "2"),
                                           std::make_tuple(SIGTERM, "1"),
                                           std::make_tuple(SIGTERM, "2"),
                                           std::make_tuple(SIGTERM, "0")));

}  // namespace
