// The program killed (SIGKILL) at random moments of a run against the
// simulated instrument, and started again each time as its autostart entry
// says, as the desktop session does after a crash and reboot. After every
// kill: each line of every CSV file is whole (CR LF at its end, the header's
// field count; only a file's last bytes may be a line the kill cut short), the
// recover file is byte for byte the one the run saved, the autostart entry
// and the Run value name it, and the next start recovers: it starts the
// cycles again and they go on writing. A third of the kills fall while the
// recovered cycles write, the others anywhere from the start on (loading,
// connecting, the grace period, the saves at the cycle start).
//
// ORVANE_KILL_SEED=<n> repeats a run's kill moments; the seed is printed.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "QvxSim.h"
#include "Registry.h"
#include "SpawnedProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKills = 50;
// Kills while the cycles run fall within this long after their first write.
constexpr int kRunningWindowMs = 300;
// The longest any one state may take to come (the program starts under the
// sanitizers on a loaded machine).
constexpr int kStateLimitMs = 30000;
const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t Fields(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1;
}

// What the checks of the CSV files found.
struct CsvFigures {
    std::size_t files = 0;
    std::size_t emptyFiles = 0;  // killed between the open and the header
    std::size_t lines = 0;
    std::size_t tornLastLines = 0;
};

// One file that no program writes any more: the header and its empty line,
// then whole lines of the header's field count; bytes after the last CR LF
// only as the one line a kill cut short, never with a line end inside.
void CheckCsvFile(const std::string& path, CsvFigures& figures) {
    SCOPED_TRACE(path);
    const std::string text = ReadText(path);
    ++figures.files;
    if (text.empty()) {
        ++figures.emptyFiles;
        return;
    }
    const std::size_t headerEnd = text.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << "no whole header";
    const std::string header = text.substr(0, headerEnd);
    ASSERT_EQ(header.find_first_of("\r\n"), std::string::npos);
    ASSERT_TRUE(header.rfind("Date;Time;", 0) == 0 || header.rfind("No;State;", 0) == 0) << header;
    const std::size_t fields = Fields(header);
    std::size_t at = headerEnd + 4;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
            << "a stray line break at byte " << at << ": " << line;
        if (end == std::string::npos) {
            // The kill cut the last write short: never more fields than a
            // line has, and nothing after it.
            EXPECT_LE(Fields(line), fields) << line;
            ++figures.tornLastLines;
            break;
        }
        EXPECT_EQ(Fields(line), fields) << "at byte " << at << ": " << line;
        ++figures.lines;
        at = end + 2;
    }
}

class SigkillRun : public SpawnedProgramTest {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        environment_.push_back("ORVANE_TIME_SCALE=0.005");
        // The Run value is read here from the same store.
        setenv("ORVANE_REGISTRY", (temp_ / "registry").c_str(), 1);
    }
    void TearDown() override {
        SpawnedProgramTest::TearDown();
        unsetenv("ORVANE_REGISTRY");
    }

    // The CSV files that no program writes any more, each checked once.
    void CheckNewCsvFiles() {
        for (const auto& file : std::filesystem::directory_iterator(out_)) {
            const std::string path = file.path().string();
            if (file.path().extension() == ".csv" && checked_.insert(path).second) {
                CheckCsvFile(path, csv_);
            }
        }
    }

    // The bytes of the CSV files so far, to see that the cycles write.
    std::uintmax_t OutputBytes() const {
        std::uintmax_t bytes = 0;
        for (const auto& file : std::filesystem::directory_iterator(out_)) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(file.path(), error);
            bytes += error ? 0 : size;
        }
        return bytes;
    }

    // Every line of the CSV files so far.
    std::size_t LineEnds() const {
        std::size_t ends = 0;
        for (const auto& file : std::filesystem::directory_iterator(out_)) {
            const std::string text = ReadText(file.path().string());
            ends += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        }
        return ends;
    }

    // The recovery state as the kill left it: the entry, the Run value and
    // the recover file, each whole.
    void CheckRecoveryState() {
        const std::string entry = Entry();
        ASSERT_EQ(entry, entry_) << "the autostart entry is gone or renamed";
        const std::string text = ReadText(entry);
        const std::vector<std::string> arguments = ExecArguments(text);
        ASSERT_EQ(arguments.size(), 3u) << text;
        EXPECT_EQ(arguments[0], program_);
        EXPECT_EQ(arguments[1], recover_);
        EXPECT_TRUE(arguments[2] == "1" || arguments[2] == "2") << arguments[2];
        std::string data;
        ASSERT_EQ(
            RegistryReadString(REGISTRY_LOCAL_MACHINE, kRunKey, EntryValue(text, "Name"), data),
            REGISTRY_OK);
        EXPECT_NE(data.find(recover_), std::string::npos) << data;
        EXPECT_EQ(ReadText(recover_), recoverBytes_) << "the recover file is not whole";
    }

    std::string entry_;
    std::string recover_;
    std::string recoverBytes_;
    std::set<std::string> checked_;
    CsvFigures csv_;
};

TEST_F(SigkillRun, EveryKillLeavesWholeLinesAndFilesAndTheNextStartRecovers) {
    unsigned seed = std::random_device{}();
    if (const char* given = std::getenv("ORVANE_KILL_SEED")) {
        seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    }
    std::cout << "kill seed " << seed << " (ORVANE_KILL_SEED repeats it)\n";
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    // One analyzer of two DVB-T2 ports, two entries on each: every cycle
    // retunes the port, and the instrument logs each monitoring stop.
    QvxSim sim(R"({"site": {"name": "Kill site"},
        "analyzers": [{"ports": [
          {"capability": ["DVBT2"], "behaviour": {"ledDelay": 0, "stopEventDelay": 0.01,
                                                  "nanAfterRetune": {"after": 0, "for": 0.1}}},
          {"capability": ["DVBT2"], "behaviour": {"ledDelay": 0, "stopEventDelay": 0.01,
                                                  "nanAfterRetune": {"after": 0, "for": 0.1}}}]}]})");
    // The demo settings file's options, with entries of this instrument.
    const std::string demo =
        ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo-settings/orvane-dvbt2.cfg");
    const std::string countLabel = "# Measurement table entry count\r\n";
    ASSERT_NE(demo.find(countLabel), std::string::npos);
    std::string file = demo.substr(0, demo.find(countLabel) + countLabel.size()) + "4\r\n";
    // Two tunings on each port, measured 5 s each.
    const std::string tunings[2] = {
        "-2\r\n474.000000\r\n8 MHz\r\nNo offset\r\n0\r\nOff\r\n",
        "3\r\n177.500000\r\n7 MHz\r\nPositive offset\r\n3\r\nAuto On\r\n"};
    for (int entry = 1; entry <= 4; ++entry) {
        file += "\r\n# Entry number: " + std::to_string(entry) + "\r\nCh " + std::to_string(entry) +
                "\r\nMo,Tu,We,Th,Fr,Sa,Su 00:00-23:59\r\nDefault\r\nAnalyzer 02:00:00:00:00:01 "
                "Port " +
                std::to_string((entry - 1) / 2 + 1) + "\r\nDVBT2\r\n5\r\n" +
                tunings[(entry - 1) % 2];
    }
    Replace(file, "# QVX ip address\r\n127.0.0.1", "# QVX ip address\r\n" + sim.Address());
    Replace(file, "# Measurement folder\r\n/tmp", "# Measurement folder\r\n" + out_);
    Replace(file, "# Recover mode\r\n2", "# Recover mode\r\n1");
    // The first run is itself a recovery of a file with "Run last settings".
    const std::string first = temp_ / "Recover_first_2009-03-14_06-05-07123.cfg";
    std::ofstream(first, std::ios::binary) << file;

    std::vector<std::string> arguments = {program_, first, "1"};
    std::vector<double> recoveryMs;
    int recoveries = 0;
    int earlyKills = 0;
    const auto testStart = Clock::now();
    for (int kill = 0; kill <= kKills; ++kill) {
        SCOPED_TRACE("start " + std::to_string(kill + 1));
        const ino_t before = entry_.empty() ? 0 : Inode(entry_);
        const auto started = Clock::now();
        const auto recovered = [&] {
            if (entry_.empty()) {
                return !Entry().empty();
            }
            const ino_t now = Inode(entry_);
            return now != 0 && now != before;
        };
        Start(arguments);
        // The last start runs to the end of the test; a third of the others
        // are killed while the recovered cycles write, the rest at any
        // moment from the start on, up to about the time a recovery takes.
        const bool whileRunning = kill == 0 || kill == kKills || random() % 3 == 0;
        int delayMs = 0;
        if (whileRunning) {
            ASSERT_TRUE(WaitFor(recovered, kStateLimitMs)) << "no recovery\n"
                                                           << ReadText(temp_ / "program.log");
            recoveryMs.push_back(MsSince(started));
            ++recoveries;
            // Killed while the recovered cycles write their files.
            const std::uintmax_t bytes = OutputBytes();
            ASSERT_TRUE(WaitFor([&] { return OutputBytes() > bytes; }, kStateLimitMs))
                << "the cycles write nothing";
            delayMs = static_cast<int>(random() % kRunningWindowMs);
        } else {
            std::vector<double> sorted = recoveryMs;
            std::sort(sorted.begin(), sorted.end());
            const double typical = sorted[sorted.size() / 2];
            delayMs = static_cast<int>(random() % static_cast<unsigned>(typical * 1.2 + 1));
        }
        if (entry_.empty()) {
            // The first recovery names the entry and the recover file of the
            // run; the program saved this file once its cycles started.
            entry_ = Entry();
            const std::vector<std::string> exec = ExecArguments(ReadText(entry_));
            ASSERT_EQ(exec.size(), 3u);
            recover_ = exec[1];
            recoverBytes_ = ReadText(recover_);
            ASSERT_FALSE(recoverBytes_.empty());
            arguments = exec;
        }
        if (kill == kKills) {
            // The last start: the cycles go on writing.
            const std::size_t lines = LineEnds();
            EXPECT_TRUE(WaitFor([&] { return LineEnds() >= lines + 10; }, kStateLimitMs))
                << "no new lines";
            break;
        }
        // The random moment itself is the one fixed wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (!whileRunning) {
            if (recovered()) {
                ++recoveries;
            } else {
                ++earlyKills;
            }
        }
        ASSERT_EQ(::kill(pid_, SIGKILL), 0);
        const int status = WaitForChild(pid_, 20000);
        pid_ = -1;
        ASSERT_EQ(status, 128 + SIGKILL) << "the program ended by itself before the kill\n"
                                         << ReadText(temp_ / "program.log");
        CheckNewCsvFiles();
        CheckRecoveryState();
        if (HasFatalFailure()) {
            return;
        }
        arguments = ExecArguments(ReadText(entry_));
    }
    ASSERT_EQ(EndChild(pid_), 0) << ReadText(temp_ / "program.log");
    pid_ = -1;
    CheckNewCsvFiles();
    CheckRecoveryState();
    EXPECT_GT(csv_.lines, 0u);

    // What a temporary file of a save that the kill interrupted left.
    int leftovers = 0;
    for (const std::string& folder : {temp_.path(), temp_ / "config/autostart"}) {
        for (const auto& f : std::filesystem::directory_iterator(folder)) {
            const std::string name = f.path().filename().string();
            leftovers +=
                name.find(".tmp") != std::string::npos || name.rfind(".orvane-save-", 0) == 0;
        }
    }
    std::sort(recoveryMs.begin(), recoveryMs.end());
    std::cout << kKills << " kills (" << earlyKills << " before the cycles were back), "
              << recoveries << " recoveries (start to cycles: median "
              << recoveryMs[recoveryMs.size() / 2] << " ms, longest " << recoveryMs.back()
              << " ms); " << csv_.files << " CSV files (" << csv_.emptyFiles << " empty), "
              << csv_.lines << " whole lines, " << csv_.tornLastLines << " torn last lines; "
              << leftovers << " temporary files left; " << MsSince(testStart) << " ms in all\n";
    RecordProperty("lines_checked", static_cast<int>(csv_.lines));
    RecordProperty("recoveries", recoveries);
}

}  // namespace
