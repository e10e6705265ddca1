// The instrument restarted while the program runs its cycles, as after a
// power cut or a firmware update: the program itself, started headless as
// the restart after a reboot starts it, runs its edition's demo table
// against the simulated instrument, which is ended and started again on its
// address and comes back with its ports' defaults, a new up-time and its
// event logs numbered afresh. Every port in use must then hold its entry's
// configuration and run its monitoring again, an input with one active
// entry and entries that share a monitoring configuration among them, and
// the IP edition must measure again through presets of its own. An
// instrument that only went silent and kept everything must cost no SET.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Edition.h"
#include "QvxSim.h"
#include "SpawnedProgram.h"

namespace {

constexpr const char* kBase = ".1.3.6.1.4.1.4917.127.1.1.157";
// The longest the program may take to a state; it starts under the
// sanitizers on a busy machine.
constexpr int kStateLimitMs = 120000;
// A Wednesday: on it every input of the Basic demo has one active entry.
constexpr const char* kWednesday = "2026-03-11 10:00:00";

// One entry of a settings file, as far as the checks need it.
struct TableEntry {
    std::string alias;
    std::string activePeriod;
    std::string monitoring;  // the monitoring configuration's name
    std::string port;        // the OID index: the MAC's six numbers and the port
    std::string frequency;   // DVB-T2: the centre frequency as the file has it
};

// A settings file cut into the lines before its entries and the entries'
// blocks, each from its "# Entry number" line to the next.
struct Settings {
    std::string head;
    std::vector<std::string> blocks;
};

Settings Split(const std::string& file) {
    Settings settings;
    const std::string mark = "# Entry number: ";
    std::size_t at = file.find(mark);
    settings.head = file.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t next = file.find(mark, at + 1);
        settings.blocks.push_back(file.substr(at, next - at));
        at = next;
    }
    return settings;
}

std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// "Analyzer 00:0A:1B:00:00:35 Port 4" as ".0.10.27.0.0.53.4".
std::string PortIndex(const std::string& input) {
    unsigned mac[6] = {};
    int port = 0;
    EXPECT_EQ(std::sscanf(input.c_str(), "Analyzer %x:%x:%x:%x:%x:%x Port %d", &mac[0], &mac[1],
                          &mac[2], &mac[3], &mac[4], &mac[5], &port),
              7)
        << input;
    std::string index;
    for (unsigned octet : mac) {
        index += "." + std::to_string(octet);
    }
    return index + "." + std::to_string(port);
}

TableEntry Parse(const std::string& block) {
    const std::vector<std::string> lines = Lines(block);
    TableEntry entry;
    entry.alias = lines.at(1);
    entry.activePeriod = lines.at(2);
    entry.monitoring = lines.at(3);
    entry.port = PortIndex(lines.at(4));
    if (EDITION == EDITION_DVB_T2) {
        entry.frequency = lines.at(8);
    }
    return entry;
}

// The blocks renumbered, their count written, the instrument's address and
// the measurement folder put in, and "Run last settings" as the recover
// mode, so that the program started with the file starts its cycles.
std::string Join(const Settings& settings, const std::string& address, const std::string& out) {
    std::string file = settings.head;
    const std::string count = "# Measurement table entry count\r\n";
    const std::size_t at = file.find(count);
    EXPECT_NE(at, std::string::npos);
    const std::size_t end = file.find("\r\n", at + count.size());
    file.replace(at + count.size(), end - at - count.size(),
                 std::to_string(settings.blocks.size()));
    for (std::size_t i = 0; i < settings.blocks.size(); ++i) {
        const std::string& block = settings.blocks[i];
        file += "# Entry number: " + std::to_string(i + 1) + block.substr(block.find("\r\n"));
    }
    const auto value = [&file](const std::string& label, const std::string& text) {
        const std::string line = "# " + label + "\r\n";
        const std::size_t from = file.find(line);
        ASSERT_NE(from, std::string::npos) << label;
        const std::size_t start = from + line.size();
        file.replace(start, file.find("\r\n", start) - start, text);
    };
    value("QVX ip address", address);
    value("Measurement folder", out);
    value("Recover mode", "1");
    return file;
}

// Whether the entry is active all through the test's hours of a Wednesday
// morning (the demo's periods all span the whole day).
bool ActiveOnWednesday(const TableEntry& entry) {
    return entry.activePeriod.find("We") != std::string::npos;
}

class InstrumentRestart : public SpawnedProgramTest {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        environment_.push_back("ORVANE_TIME_SCALE=0.01");
        environment_.push_back(std::string("ORVANE_START_TIME=") + kWednesday);
        sim_ = std::make_unique<QvxSim>(
            ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));
        settings_ = Split(ReadText(std::string(ORVANE_SOURCE_DIR) +
                                   "/sim/scenarios/demo-settings/" + TestProgramName() + ".cfg"));
    }

    static std::string TestProgramName() {
        const char* name = std::getenv("ORVANE_TEST_PROGRAM");
        return name != nullptr ? name : "";
    }

    // The program started with the settings as its recover file.
    void StartProgram() {
        for (const std::string& block : settings_.blocks) {
            const TableEntry entry = Parse(block);
            if (ActiveOnWednesday(entry)) {
                inUse_[entry.port].push_back(entry);
            }
        }
        const std::string path = temp_ / "Recover_restart_2026-03-11_10-00-00000.cfg";
        std::ofstream(path, std::ios::binary) << Join(settings_, sim_->Address(), out_);
        Start({program_, path, "1"});
    }

    // Every port's value in one column of the port tables, by port index,
    // in one command: the simulator answers the program between two of
    // them, so that the watch never crowds the cycles out.
    std::map<std::string, std::string> Column(const std::string& column) {
        const std::string prefix = kBase + column;
        const nlohmann::json objects =
            sim_->Command({{"command", "list-objects"}, {"oid", prefix}})["objects"];
        std::map<std::string, std::string> values;
        for (const nlohmann::json& object : objects) {
            const std::string oid = object["oid"].get<std::string>();
            if (oid.rfind(prefix + ".", 0) == 0 && object.contains("value")) {
                values[oid.substr(prefix.size())] = object["value"].dump();
            }
        }
        return values;
    }
    static std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

    // The ports in use that do not show one of their active entries' alias
    // with that entry's monitoring configuration (and DVB-T2 frequency) and
    // running monitoring, as they are now. A port whose alias changed
    // between the first look and the last is being set up: not wrong yet.
    std::string WrongPorts() {
        const auto aliases = Column(".3.1.2.5.1.11");
        const auto monitoring = Column(".3.1.2.5.1.25");
        const auto frequencies =
            EDITION == EDITION_DVB_T2 ? Column(".3.1.5.25.1.5") : decltype(aliases)();
        const auto control = Column(".3.1.3.9.1.1");
        const auto aliasesAfter = Column(".3.1.2.5.1.11");
        const auto at = [](const std::map<std::string, std::string>& values,
                           const std::string& index) {
            const auto found = values.find(index);
            return found != values.end() ? found->second : std::string();
        };
        std::string wrong;
        for (const auto& [index, entries] : inUse_) {
            const std::string alias = at(aliases, index);
            bool right = alias != at(aliasesAfter, index);
            for (const TableEntry& entry : entries) {
                right = right || (Quoted(entry.alias) == alias &&
                                  Quoted(entry.monitoring) == at(monitoring, index) &&
                                  at(control, index) == "1" &&
                                  (entry.frequency.empty() ||
                                   Quoted(entry.frequency) == at(frequencies, index)));
            }
            if (!right) {
                wrong += "port " + index + ": alias " + alias + ", monitoring " +
                         at(monitoring, index) + ", frequency " + at(frequencies, index) +
                         ", control " + at(control, index) + "\n";
            }
        }
        return wrong;
    }

    // Until every port in use holds its entry and monitors; the ports still
    // wrong at the limit go to fault.
    bool EveryPortSetUp(std::string& fault) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateLimitMs);
        while ((fault = WrongPorts()) != "") {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    int MeasurementLines() const {
        int lines = 0;
        for (const auto& file : std::filesystem::directory_iterator(out_)) {
            if (file.path().filename().string().rfind("Measure_", 0) != 0) {
                continue;
            }
            const std::string text = ReadText(file.path());
            const std::size_t header = text.find("\r\n\r\n");
            if (header == std::string::npos) {
                continue;
            }
            for (std::size_t at = text.find("\r\n", header + 4); at != std::string::npos;
                 at = text.find("\r\n", at + 2)) {
                ++lines;
            }
        }
        return lines;
    }

    // The SETs the simulator received since it started or last forgot them.
    int Sets() {
        int sets = 0;
        for (const QvxSimRequest& request : sim_->RequestLog()) {
            sets += request.pdu == "set";
        }
        return sets;
    }

    // The GETs of each port's measurement row or of its log, per port
    // index: the cycles at work.
    std::map<std::string, int> CycleReadsPerPort() {
        std::map<std::string, int> reads;
        for (const QvxSimRequest& request : sim_->RequestLog()) {
            if (request.pdu != "get") {
                continue;
            }
            for (const auto& [index, entries] : inUse_) {
                const std::string& oid = request.oids.front();
                if (oid.size() > index.size() &&
                    oid.compare(oid.size() - index.size(), index.size(), index) == 0 &&
                    oid.rfind(std::string(kBase) + ".3.13.2.1", 0) == 0) {
                    ++reads[index];
                }
            }
        }
        return reads;
    }

    void EndProgram() {
        ASSERT_EQ(kill(pid_, SIGTERM), 0);
        EXPECT_EQ(WaitForChild(pid_, kStateLimitMs), 0) << ReadText(temp_ / "program.log");
        pid_ = -1;
    }

    std::unique_ptr<QvxSim> sim_;
    Settings settings_;
    std::map<std::string, std::vector<TableEntry>> inUse_;
};

}  // namespace

TEST_F(InstrumentRestart, EveryPortInUseIsSetUpAgainAndMeasures) {
    if (EDITION == EDITION_DVB_T2) {
        // One entry alone on its input (the demo's second), and two on
        // another that share a monitoring configuration.
        Settings chosen = settings_;
        chosen.blocks = {settings_.blocks.at(1), settings_.blocks.at(2), settings_.blocks.at(3)};
        std::string& shared = chosen.blocks[2];
        const std::size_t at = shared.find("\r\nDefault\r\n");
        ASSERT_NE(at, std::string::npos);
        shared.replace(at, 11, "\r\nStrict\r\n");
        settings_ = chosen;
    }
    StartProgram();
    std::string fault;
    ASSERT_TRUE(EveryPortSetUp(fault)) << "before the restart:\n"
                                       << fault << ReadText(temp_ / "program.log");
    // The Basic edition reads no values and writes only the event logs.
    const bool writesLines = EDITION != EDITION_BASIC;
    ASSERT_TRUE(!writesLines || WaitFor([&] { return MeasurementLines() > 0; }, kStateLimitMs));

    // Ended and back on its address after a while, as an instrument that
    // boots: in the DVB-T2 edition long enough for every thread's request
    // to time out and be retried, elsewhere for less than a time-out.
    const auto downAt = std::chrono::steady_clock::now();
    sim_->Silence();
    std::this_thread::sleep_for(std::chrono::seconds(EDITION == EDITION_DVB_T2 ? 6 : 2));
    sim_->Restart();
    const int linesAtReturn = MeasurementLines();
    EXPECT_TRUE(EveryPortSetUp(fault)) << "after the restart:\n" << fault;
    const double setUpAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - downAt).count();
    // Lines from the ports as they are set up now: each input measures
    // again, more than once.
    EXPECT_TRUE(
        !writesLines ||
        WaitFor([&] { return MeasurementLines() >= linesAtReturn + 2 * int(inUse_.size()); },
                kStateLimitMs))
        << MeasurementLines() - linesAtReturn << " lines since the restart";
    if (EDITION == EDITION_IP) {
        // Each analyzer in use holds the program's presets again.
        std::set<std::string> analyzers;
        for (const auto& [index, entries] : inUse_) {
            analyzers.insert(index.substr(0, index.rfind('.')));
        }
        for (const std::string& mac : analyzers) {
            const nlohmann::json names =
                sim_->Command({{"command", "list-objects"},
                               {"oid", std::string(kBase) + ".3.1.5.20.1.3" + mac}})["objects"];
            std::set<std::string> own;
            for (const nlohmann::json& name : names) {
                if (name.value("value", std::string()).rfind("QVX_ORVANE_", 0) == 0) {
                    own.insert(name["value"].get<std::string>());
                }
            }
            EXPECT_EQ(own.size(), 3u) << "the presets of analyzer " << mac;
        }
    }
    EndProgram();
    std::printf("%zu ports in use set up again %.1f s after the instrument went down\n",
                inUse_.size(), setUpAfter);
}

TEST_F(InstrumentRestart, AnInstrumentThatKeptItsStateCostsNoSetAfterASilence) {
    if (EDITION != EDITION_DVB_T2) {
        GTEST_SKIP() << "one edition shows it";
    }
    // Two inputs of one entry each: once they are set up, the cycles only
    // read, so any SET after the silence sets a port up again.
    settings_.blocks = {settings_.blocks.at(1), settings_.blocks.at(8)};
    StartProgram();
    std::string fault;
    ASSERT_TRUE(EveryPortSetUp(fault)) << fault << ReadText(temp_ / "program.log");
    ASSERT_TRUE(WaitFor([&] { return MeasurementLines() > 0; }, kStateLimitMs));

    // Longer than a request's time-out and the retry after it.
    sim_->Silence();
    std::this_thread::sleep_for(std::chrono::seconds(7));
    sim_->Continue();
    sim_->ClearLog();
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto reads = CycleReadsPerPort();
            if (reads.size() != inUse_.size()) {
                return false;
            }
            for (const auto& [index, count] : reads) {
                if (count < 6) {
                    return false;
                }
            }
            return true;
        },
        kStateLimitMs))
        << "the cycles do not go on";
    EXPECT_EQ(Sets(), 0) << "a port was set up again although the instrument kept it";
    EXPECT_TRUE(EveryPortSetUp(fault)) << fault;
    EndProgram();
}
