// The program as a site runs it, at time scale 1 with no start time, started
// as after a reboot with "Run last settings", while the computer's clock
// steps two hours forward (the network time correcting a clock that was
// behind) and back again. The measurement lines carry the clock's time from
// the step on, the files of the hourly file mode follow it without ever
// overwriting one, and the active periods follow it too: an entry whose
// whole period the forward step jumped over is measured once after it.

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FakeClock.h"
#include "QvxSim.h"
#include "SpawnedProgram.h"

namespace {

// The longest any one state may take to come.
constexpr int kStateLimitMs = 60000;
constexpr double kTwoHours = 7200;
// The two entries: one active all the late morning, and one whose period
// lies inside the two hours that the forward step jumps over.
const std::string kMorning = "Morning";
const std::string kEleven = "Eleven";

// One CSV file of an entry: the stamp and number of its name, and the
// date and time of each of its lines.
struct CsvFile {
    std::string stamp;  // "YYYY-MM-DD HH-MM"
    std::string number;
    std::vector<std::string> times;  // "YYYY-MM-DD;HH:MM:SS"
};

class ClockStepTest : public SpawnedProgramTest {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        for (const std::string& setting : clock_.Environment()) {
            environment_.push_back(setting);
        }
        // The test's time zone, in which it sets the program's clock.
        if (const char* zone = std::getenv("TZ")) {
            environment_.push_back(std::string("TZ=") + zone);
        }
    }

    // The files of kind ("Measure" or "Log") of the entry with that alias,
    // in the order of their names.
    std::vector<CsvFile> Files(const std::string& kind, const std::string& alias) const {
        std::map<std::string, CsvFile> files;
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            const std::string name = item.path().filename().string();
            const std::string stem = "_" + alias + "[";
            const std::size_t at = name.find(stem);
            if (name.rfind(kind + "_", 0) != 0 || at == std::string::npos ||
                name.size() < at + stem.size() + 23) {
                continue;
            }
            CsvFile file;
            file.stamp = name.substr(at + stem.size(), 16);
            file.number = name.substr(at + stem.size() + 18, 3);
            const std::string text = ReadText(item.path().string());
            std::size_t line = text.find("\r\n\r\n");
            for (line = line == std::string::npos ? text.size() : line + 4; line < text.size();) {
                const std::size_t end = text.find("\r\n", line);
                if (end == std::string::npos) {
                    break;
                }
                file.times.push_back(text.substr(line, 19));
                line = end + 2;
            }
            files[name] = file;
        }
        std::vector<CsvFile> result;
        for (const auto& [name, file] : files) {
            result.push_back(file);
        }
        return result;
    }

    // The entry's measurement lines of the given hour ("10", "12"), in all
    // its files.
    std::size_t LinesOfHour(const std::string& alias, const std::string& hour) const {
        std::size_t count = 0;
        for (const CsvFile& file : Files("Measure", alias)) {
            for (const std::string& time : file.times) {
                count += time.substr(11, 2) == hour ? 1 : 0;
            }
        }
        return count;
    }

    // Waits for a new measurement line of the entry and returns at once: the
    // program then waits the entry's measurement time before its next
    // reading, so a step made now falls between two measurements.
    bool NextLine(const std::string& alias) {
        const std::size_t before = LinesOfHour(alias, "10") + LinesOfHour(alias, "12");
        return WaitFor([&] { return LinesOfHour(alias, "10") + LinesOfHour(alias, "12") > before; },
                       kStateLimitMs);
    }

    FakeClock clock_{temp_.path()};
};

TEST_F(ClockStepTest, LinesFilesAndActivePeriodsFollowTheComputersClockThroughItsSteps) {
    QvxSim sim(ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));
    std::string settings = ReadText(WriteRunningRecoverFile(sim.Address()));
    // The two entries and their periods, measured as quickly as the table
    // allows (3 s), with nothing to repeat.
    Replace(settings, "# Extra switching time\r\n3", "# Extra switching time\r\n0");
    Replace(settings, "Ch 21 \xB5s\r\nMo,Tu,We,Th,Fr 06:00-22:30\r\nStrict",
            kMorning + "\r\nTu 10:00-12:59\r\nDefault");
    Replace(settings, "DVBT2\r\n10\r\n-2", "DVBT2\r\n3\r\n0");
    Replace(settings, "Ch 5\r\nSa,Su 00:00-23:59", kEleven + "\r\nTu 11:00-11:59");
    Replace(settings, "DVBT2\r\n60\r\n3", "DVBT2\r\n3\r\n0");
    const std::string recover = temp_ / "Recover_clock.cfg";
    std::ofstream(recover, std::ios::binary) << settings;

    // A Tuesday, 10:20.
    clock_.Set(2026, 12, 15, 10, 20, 0);
    Start({program_, recover, "1"});
    ASSERT_TRUE(NextLine(kMorning)) << "no cycles\n" << ReadText(temp_ / "program.log");
    const std::size_t beforeTheSteps = LinesOfHour(kMorning, "10");
    EXPECT_EQ(LinesOfHour(kEleven, "10"), 0u) << "measured before its period";

    // Forward to 12:20: the next lines say so; the entry of 11:00 to 11:59,
    // whose whole period the step jumped over, is measured once.
    clock_.Step(kTwoHours);
    ASSERT_TRUE(WaitFor([&] { return LinesOfHour(kMorning, "12") >= 1; }, kStateLimitMs))
        << "the lines keep the time from before the step\n"
        << ReadText(temp_ / "program.log");
    EXPECT_TRUE(WaitFor([&] { return LinesOfHour(kEleven, "12") >= 1; }, kStateLimitMs))
        << "the period that the step jumped over was skipped";
    ASSERT_TRUE(NextLine(kMorning));

    // Back to 10:2x: the lines go on in a new file of that time.
    clock_.Step(-kTwoHours);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<CsvFile> files = Files("Measure", kMorning);
            return files.size() == 3 && files[1].stamp.substr(11, 2) == "10" &&
                   files[1].times.size() >= 2;
        },
        kStateLimitMs))
        << "no file after the step back\n"
        << ReadText(temp_ / "program.log");
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    ASSERT_EQ(WaitForChild(pid_, kStateLimitMs), 0) << ReadText(temp_ / "program.log");
    pid_ = -1;

    // By name: the first 10:2x file, the one after the step back, 12:2x.
    const std::vector<CsvFile> morning = Files("Measure", kMorning);
    ASSERT_EQ(morning.size(), 3u);
    EXPECT_EQ(morning[0].stamp.substr(0, 15), "2026-12-15 10-2");
    EXPECT_EQ(morning[0].number, "000");
    EXPECT_EQ(morning[1].stamp.substr(0, 14), "2026-12-15 10-");
    if (morning[1].stamp == morning[0].stamp) {
        EXPECT_EQ(morning[1].number, "001") << "an open never overwrites";
    }
    EXPECT_EQ(morning[2].stamp.substr(0, 14), "2026-12-15 12-");
    const char* hours[] = {"10", "10", "12"};
    for (std::size_t i = 0; i < morning.size(); ++i) {
        SCOPED_TRACE(morning[i].stamp + " " + morning[i].number);
        EXPECT_GE(morning[i].times.size(), i == 0 ? 1u : 2u);
        EXPECT_TRUE(std::is_sorted(morning[i].times.begin(), morning[i].times.end()))
            << "the lines of a file go back in time";
        for (const std::string& time : morning[i].times) {
            EXPECT_EQ(time.substr(0, 11), "2026-12-15;");
            EXPECT_EQ(time.substr(11, 2), hours[i]) << time;
        }
    }
    // The first file kept what it had before the steps.
    EXPECT_GE(morning[0].times.size(), beforeTheSteps);

    // Measured once after the forward step, as one pass through the period
    // it missed, not again in the passes that followed; after the step back
    // its period has not come yet.
    std::size_t eleven = 0;
    for (const CsvFile& file : Files("Measure", kEleven)) {
        EXPECT_EQ(file.stamp.substr(0, 14), "2026-12-15 12-");
        eleven += file.times.size();
    }
    EXPECT_EQ(eleven, 1u);

    // The recover file of the run is stamped with the clock's time at start.
    bool stamped = false;
    for (const auto& item : std::filesystem::directory_iterator(temp_.path())) {
        const std::string name = item.path().filename().string();
        stamped |= name.rfind("Recover_DvbT2_", 0) == 0 &&
                   name.find("_2026-12-15_10-2") != std::string::npos;
    }
    EXPECT_TRUE(stamped);

    // The log files follow the same stamps as the measurement files.
    std::vector<std::string> logStamps;
    for (const CsvFile& file : Files("Log", kMorning)) {
        logStamps.push_back(file.stamp + file.number);
    }
    std::vector<std::string> measureStamps;
    for (const CsvFile& file : morning) {
        measureStamps.push_back(file.stamp + file.number);
    }
    EXPECT_EQ(logStamps, measureStamps);
}

}  // namespace
