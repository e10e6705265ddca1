// What the simulated instrument does by itself, checked with Net-SNMP's own
// tools: monitoring with its LED and stop-event delays on the program's time
// scale, the log's numbering across clearings, bursts, its capacity and
// vanishing entries, writes applied all or nothing, faults that end by
// themselves, and the port types and input-name refusals a port is given.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "NetSnmpTools.h"
#include "QvxSim.h"

using nlohmann::json;

namespace {

const std::string QVX = ".1.3.6.1.4.1.4917.127.1.1.157";
// Analyzer 1 (MAC 02:00:00:00:00:01), port 1.
const std::string PORT = ".2.0.0.0.0.1.1";
const std::string MONITORING = QVX + ".3.1.3.9.1.1" + PORT;
const std::string CLEAR = QVX + ".3.1.3.9.1.2" + PORT;
const std::string LED = QVX + ".3.1.2.5.1.20" + PORT;
const std::string TYPE = QVX + ".3.1.2.5.1.3" + PORT;
const std::string NAME = QVX + ".3.1.2.5.1.5" + PORT;
const std::string TEXT1 = QVX + ".3.1.2.5.1.10" + PORT;
const std::string LOWEST = QVX + ".3.13.2.1.1" + PORT;
const std::string HIGHEST = QVX + ".3.13.2.1.2" + PORT;
const std::string COUNT = QVX + ".3.13.2.1.3" + PORT;

std::string Event(unsigned long sequence) {
    return QVX + ".3.13.3.1.5" + PORT + "." + std::to_string(sequence);
}

class Instrument {
  public:
    explicit Instrument(const json& scenario) : sim(scenario.dump()) {}

    // The value part of each line snmpget printed ("INTEGER: 1" gives "1").
    std::vector<std::string> Get(const std::vector<std::string>& oids) {
        std::vector<std::string> args = {"-c", "public", sim.Address()};
        args.insert(args.end(), oids.begin(), oids.end());
        const ProgramOutput run = tools.Run("snmpget", args);
        std::vector<std::string> values;
        for (const std::string& line : Lines(run.out)) {
            const std::size_t colon = line.find(": ");
            if (line.find(" = ") != std::string::npos && colon != std::string::npos) {
                std::string value = line.substr(colon + 2);
                if (!value.empty() && value.front() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                values.push_back(value);
            }
        }
        if (run.status != 0) {
            values.assign(1, "error: " + run.out + run.err);
        }
        return values;
    }
    std::string Get(const std::string& oid) { return Get(std::vector<std::string>{oid}).at(0); }
    ProgramOutput Set(std::vector<std::string> triples) {
        std::vector<std::string> args = {"-c", "private", sim.Address()};
        args.insert(args.end(), triples.begin(), triples.end());
        return tools.Run("snmpset", args);
    }
    // The value of oid when its read is over before since + within: what
    // the instrument held then. Nothing when a busy machine let the read
    // come later, when the state it would show may already have moved on.
    std::optional<std::string> ReadWithin(const std::string& oid,
                                          std::chrono::steady_clock::time_point since,
                                          std::chrono::milliseconds within) {
        std::string value = Get(oid);
        if (std::chrono::steady_clock::now() - since >= within) {
            return std::nullopt;
        }
        return value;
    }
    // Polls until the value reads want, at most limit of real time.
    bool WaitFor(const std::string& oid, const std::string& want,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Get(oid) == want) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    QvxSim sim;
    NetSnmpTools tools;
};

json OnePort(const json& behaviour, const json& log = json::object()) {
    return {{"analyzers", {{{"ports", {{{"behaviour", behaviour}, {"log", log}}}}}}}};
}

}  // namespace

// Runs at ORVANE_TIME_SCALE 0.01: 100 s of program time last a second.
TEST(QvxsimBehaviour, MonitoringLightsTheLedAndLogsTheStopAfterTheirDelays) {
    Instrument qvx(OnePort({{"ledDelay", 40.0}, {"stopEventDelay", 40.0}}));
    // Both delays last 0.4 s from the simulator's handling of the SET, which
    // comes after the clock is read here: a state seen sooner than 0.39 s
    // after that reading was seen inside the delay.
    const auto delay = std::chrono::milliseconds(390);
    EXPECT_EQ(qvx.Get(LED), "0") << "grey before any start";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(qvx.Set({MONITORING, "i", "1"}).status, 0);
    if (const auto early = qvx.ReadWithin(LED, started, delay)) {
        EXPECT_EQ(*early, "0") << "lit before its 0.4 s";
    }
    ASSERT_TRUE(qvx.WaitFor(LED, "1"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, delay) << "lit before its 0.4 s";
    // The start logged 406; the stop logs 407 only after its delay.
    ASSERT_EQ(qvx.Get(Event(1)), "406");
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(qvx.Set({MONITORING, "i", "2"}).status, 0);
    if (const auto early = qvx.ReadWithin(COUNT, stopped, delay)) {
        EXPECT_EQ(*early, "1") << "the stop logged before its 0.4 s";
    }
    EXPECT_EQ(qvx.Get(LED), "0") << "grey again once stopped";
    ASSERT_TRUE(qvx.WaitFor(COUNT, "2"));
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, delay)
        << "the stop logged before its 0.4 s";
    EXPECT_EQ(qvx.Get(Event(2)), "407");

    qvx.sim.SetBehaviour(1, 1, {{"ledDelay", -1}, {"stopEventDelay", -1}, {"tsSyncLoss", false}});
    ASSERT_EQ(qvx.Set({MONITORING, "i", "1"}).status, 0);
    qvx.sim.SetBehaviour(1, 1, {{"tsSyncLoss", true}});
    EXPECT_EQ(qvx.Get(LED), "4") << "sync loss shows while monitoring";
    qvx.sim.SetBehaviour(1, 1, {{"tsSyncLoss", false}});
    EXPECT_EQ(qvx.Get(LED), "0") << "a LED that never lights";
}

TEST(QvxsimBehaviour, LogNumberingAcrossClearingsBurstsCapacityAndVanishing) {
    Instrument qvx(OnePort({{"logCapacity", 2500}}, {{"first", 3999999998U}}));
    qvx.sim.AppendLog(1, 1, 2600, {{"event", 604}});
    // 2600 entries from 3999999998 on: the capacity dropped the oldest 100.
    EXPECT_EQ(qvx.Get(std::vector<std::string>{LOWEST, HIGHEST, COUNT}),
              (std::vector<std::string>{"98", "2597", "2500"}));
    EXPECT_EQ(qvx.Get(Event(2597)), "604");

    // The program's clearing goes on counting; with clearRestartsAt it
    // starts there. Either way the clearing itself is the first entry (408).
    const ProgramOutput clear = qvx.Set({CLEAR, "i", "1"});
    ASSERT_EQ(clear.status, 0) << clear.out << clear.err;
    EXPECT_EQ(qvx.Get(std::vector<std::string>{LOWEST, HIGHEST, COUNT}),
              (std::vector<std::string>{"2598", "2598", "1"}));
    qvx.sim.SetBehaviour(1, 1, {{"clearRestartsAt", 7}});
    ASSERT_EQ(qvx.Set({CLEAR, "i", "1"}).status, 0);
    EXPECT_EQ(qvx.Get(std::vector<std::string>{LOWEST, HIGHEST, COUNT}),
              (std::vector<std::string>{"7", "7", "1"}));
    EXPECT_EQ(qvx.Get(Event(7)), "408");
    // The instrument's own clearing (a reboot) restarts lower still.
    qvx.sim.ClearPortLog(1, 1, 1);
    qvx.sim.AppendLog(1, 1, 3);
    EXPECT_EQ(qvx.Get(std::vector<std::string>{LOWEST, HIGHEST, COUNT}),
              (std::vector<std::string>{"1", "3", "3"}));

    // Two oldest entries vanish after each read of the info row.
    qvx.sim.SetBehaviour(1, 1, {{"vanishAfterInfoRead", 2}});
    EXPECT_EQ(qvx.Get(COUNT), "3");
    EXPECT_EQ(qvx.Get(std::vector<std::string>{LOWEST, COUNT}),
              (std::vector<std::string>{"3", "1"}));
    EXPECT_NE(qvx.Get(Event(1)).find("error"), std::string::npos) << "entry 1 vanished";
}

TEST(QvxsimBehaviour, WritesApplyAllOrNothingAndRefusalsEndAsScripted) {
    Instrument qvx(OnePort({{"acceptedTypes", {1, 2, 15}}, {"refuseInputName", 1}}));
    // A refused binding in the middle: nothing is written, and the error
    // index names it.
    const ProgramOutput mixed = qvx.Set({TEXT1, "s", "Site", TYPE, "i", "4", TEXT1, "s", "Other"});
    EXPECT_NE(mixed.status, 0);
    EXPECT_NE((mixed.out + mixed.err).find("Failed object: " + TYPE), std::string::npos)
        << mixed.out << mixed.err;
    EXPECT_NE(qvx.Get(TEXT1), "Site");
    EXPECT_EQ(qvx.Set({TYPE, "i", "15"}).status, 0);
    EXPECT_EQ(qvx.Get(TYPE), "15");

    // The input name is refused once, then taken.
    const ProgramOutput refused = qvx.Set({NAME, "s", "!Feed"});
    EXPECT_NE((refused.out + refused.err).find("badValue"), std::string::npos);
    EXPECT_EQ(qvx.Set({NAME, "s", "!!Feed"}).status, 0);
    EXPECT_EQ(qvx.Get(NAME), "!!Feed");

    // A fault for 30 s of program time (0.3 s here) ends by itself, and not
    // before: it is timed from the simulator's handling of the command,
    // after the clock is read here, so no write succeeds sooner than 0.3 s
    // after that reading, however late a busy machine lets the first come.
    const auto faulted = std::chrono::steady_clock::now();
    qvx.sim.SetFault(
        {{"oid", MONITORING}, {"fault", "error-status"}, {"status", "genErr"}, {"for", 30}});
    const auto deadline = faulted + std::chrono::seconds(10);
    int status = -1;
    while (status != 0 && std::chrono::steady_clock::now() < deadline) {
        status = qvx.Set({MONITORING, "i", "1"}).status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - faulted, std::chrono::milliseconds(290))
        << "the fault ended before its 0.3 s";
}
