// The sub-agent's answers per second through snmpd while 32 inputs run their
// cycles: the DVB-T2 edition's headless program on the instrument's host
// computer (so that it starts its sub-agent, attached to an snmpd of its own
// on loopback), measuring the simulated instrument's 32 inputs of 10 entries
// each on the compressed clock, one measurement per input about every 100 ms
// of real time, each published in the alias's rows as the cycles publish it.
// A whole-tree walk (one GETNEXT at a time, SNMPv1, as a manager walks) of
// the 320 aliases' tables, against a bare subtree of the same size served by
// the same sub-agent (see BareHandler), through the same session in the same
// way, in slices of 100 requests after a short warm-up: the tree's walk at
// every turn, the bare subtree's at every second. Every request of either
// crosses snmpd and AgentX, so the bare subtree's rate is the most any
// sub-agent's tree can reach here; the target is a ratio of at least 95% of
// it. snmpd's own rate (its system group, in such a slice every tenth turn)
// is printed beside as information: no sub-agent comes near it, since snmpd
// answers its own objects without AgentX. The program exits 1 when the target is missed, 2 when the
// run itself fails (a walk goes wrong, the cycles do not publish). The figures follow the machine's
// load, which it prints.
//
//   subagent_bench [measurements per alias before the walk, default 2]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "CyclesBench.h"
#include "Edition.h"
#include "FigureText.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "QvxSim.h"
#include "Registry.h"
#include "SnmpAgent.h"
#include "SnmpManager.h"
#include "Snmpd.h"
#include "SubAgent.h"

namespace {

using namespace cyclesbench;
using Steady = std::chrono::steady_clock;

// Program seconds run 100 times faster. An entry's own waits are then about
// 86 ms of real time (the stop watch's first 100 ms, the signal lost for 5 s
// after the retune and 2 s of settling, 500 ms before the LED's first read
// and the measurement time of 1 s): each input publishes a measurement about
// every 100 ms, each of its aliases about once a second.
constexpr double kScale = 0.01;
constexpr int kMeasurementSeconds = 1;
constexpr double kSignalLostSeconds = 5.0;
constexpr int kAliases = kInputs * kEntriesPerInput;

constexpr double kTarget = 0.95;
// The walk takes one to two minutes; the tree grows while it is walked (the
// rows of a run's start fill every alias's window), so it is given four.
constexpr auto kWalkLimit = std::chrono::seconds(240);
constexpr double kPrefillLimitSeconds = 60;
constexpr long kMaxTurns = 20000;

const std::string kHostKey = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";

double Seconds(Steady::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The measurements the cycles published, counted on their way to the
// sub-agent's tables.
std::atomic<long> published{0};
void (*shellUpdate)(Edition, int, int, int, const RfResults*, int) = nullptr;

void CountingUpdate(Edition edition, int hasW61, int isDvbs2, int aliasRow,
                    const RfResults* results, int logEntryCount) {
    if (shellUpdate != nullptr) {
        shellUpdate(edition, hasW61, isDvbs2, aliasRow, results, logEntryCount);
    }
    ++published;
}

RfResults Reading(int n) {
    RfResults r;
    r.level = {-45.3 + n % 7, 1, 0, 0};
    r.mer = {35.2, 1, 0, 0};
    r.per = {0, 1, 0, 1};
    r.carrierLocked = 1;
    r.year = 2026;
    r.month = 3;
    r.day = 2;
    r.hour = 8;
    r.minute = n % 60;
    r.seconds = 12.5;
    r.dvbt2CellId = static_cast<std::uint32_t>(n);
    r.dvbt2BerBeforeLdpc = {1.5e-7, 1, 0, 0};
    return r;
}

// A walk below `root`, one GETNEXT at a time, taken in slices so that two
// walks can take turns and see the same load of the machine. Its rate counts
// every request that snmpd answered, the one that leaves the subtree too:
// the two walks are measured the same way.
struct Walk {
    AsnObjectIdentifier root;
    bool repeat = false;  // starts again at the end (snmpd's own group)
    AsnObjectIdentifier at;
    long answers = 0;  // requests answered
    long objects = 0;  // of them, objects inside the subtree
    double seconds = 0;
    bool done = false;
    bool failed = false;

    // Up to `count` requests; false once the walk is over or has failed.
    bool Step(SnmpSession session, int count) {
        if (at.empty()) {
            at = root;
        }
        const auto start = Steady::now();
        SnmpVarBindList list(1);
        for (int k = 0; k < count && !done && !failed; ++k) {
            list[0].name = at;
            int status = 0;
            int index = 0;
            if (!SnmpMgrRequest(session, SNMP_REQUEST_GETNEXT, list, status, index)) {
                failed = true;
                break;
            }
            ++answers;
            const AsnObjectIdentifier& got = list[0].name;
            const bool inside = status == 0 && got.size() > root.size() &&
                                std::equal(root.begin(), root.end(), got.begin());
            if (inside && !(at < got)) {
                failed = true;  // an answer that does not move on
            } else if (inside) {
                ++objects;
                at = got;
            } else if (repeat) {
                at = root;
            } else {
                done = true;
            }
        }
        seconds += Seconds(Steady::now() - start);
        return !done && !failed;
    }
    double Rate() const { return static_cast<double>(answers) / seconds; }
};

// The machine's load averages over 1, 5 and 15 minutes, as uptime shows
// them: the figures depend on it.
std::string LoadAverage() {
    double load[3] = {};
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    const bool read =
        file != nullptr && std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) == 3;
    if (file != nullptr) {
        std::fclose(file);
    }
    if (!read) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The bound that snmpd, AgentX and the sub-agent layer set: a bare subtree
// served by the same sub-agent, outside the program's tree, with a handler
// that answers from a fixed layout (no lock, no writers, nothing stored but
// the aliases). It is as large as the program's Meas table with every
// alias's window full, and its objects look like that table's: a column, a
// row and the alias, as the table names them, for the 22 columns of a
// DVB-T2 row (its time stamp and 21 readings), the window's 100 rows and
// the run's 320 aliases. It is walked again and again in the tree's turns.
constexpr const char* kBareOid = ".1.3.6.1.4.1.4917.127.1.1.159.99";
constexpr std::uint32_t kBareColumns = 22;
constexpr std::uint32_t kBareRows = SNMP_AGENT_MEAS_ROWS;
std::vector<std::uint32_t> bareRoot;
// The aliases' index parts, in OID order.
std::vector<std::vector<std::uint32_t>> bareAliases;

void MakeBareLayout() {
    AsnObjectIdentifier root;
    SnmpMgrStrToOid(kBareOid, root);
    bareRoot.assign(root.begin(), root.end());
    for (int a = 1; a <= kAnalyzers; ++a) {
        for (int p = 1; p <= kPorts; ++p) {
            for (int k = 1; k <= kEntriesPerInput; ++k) {
                const std::string alias =
                    "E" + std::to_string(a) + std::to_string(p) + "-" + std::to_string(k);
                bareAliases.emplace_back(alias.begin(), alias.end());
            }
        }
    }
    std::sort(bareAliases.begin(), bareAliases.end());
}

long BareObjects() {
    return static_cast<long>(kBareColumns * kBareRows * bareAliases.size());
}

// The bare subtree's object (root.1.column.row.alias) with its parts.
std::vector<std::uint32_t> BareObject(std::uint32_t column, std::uint32_t row,
                                      const std::vector<std::uint32_t>& alias) {
    std::vector<std::uint32_t> name = bareRoot;
    name.insert(name.end(), {1, column, row});
    name.insert(name.end(), alias.begin(), alias.end());
    return name;
}

// The first object after `asked` (GETNEXT), or at it (GET); false when there
// is none.
bool FindBareObject(const std::vector<std::uint32_t>& asked, bool next,
                    std::vector<std::uint32_t>& found) {
    const std::size_t base = bareRoot.size();
    const bool below =
        asked.size() > base && std::equal(bareRoot.begin(), bareRoot.end(), asked.begin());
    if (!next) {
        if (!below || asked.size() < base + 4 || asked[base] != 1) {
            return false;
        }
        const std::vector<std::uint32_t> alias(asked.begin() + static_cast<long>(base) + 3,
                                               asked.end());
        if (asked[base + 1] < 1 || asked[base + 1] > kBareColumns || asked[base + 2] >= kBareRows ||
            !std::binary_search(bareAliases.begin(), bareAliases.end(), alias)) {
            return false;
        }
        found = asked;
        return true;
    }
    if (!below && bareRoot < asked) {
        return false;  // after the subtree
    }
    if (!below || asked[base] < 1 || asked.size() < base + 2 || asked[base + 1] < 1) {
        found = BareObject(1, 0, bareAliases.front());
        return true;
    }
    if (asked[base] > 1) {
        return false;
    }
    // Inside the table: the next alias of the asked column and row, else the
    // first of a later row or column. A column or row asked without an
    // alias comes before all its aliases.
    std::uint32_t column = asked[base + 1];
    std::uint32_t row = asked.size() < base + 3 ? 0 : asked[base + 2];
    bool anyAlias = asked.size() < base + 4;
    const std::vector<std::uint32_t> after(
        asked.begin() + static_cast<long>(std::min(asked.size(), base + 3)), asked.end());
    while (column <= kBareColumns) {
        if (row < kBareRows) {
            const auto alias =
                anyAlias ? bareAliases.begin()
                         : std::upper_bound(bareAliases.begin(), bareAliases.end(), after);
            if (alias != bareAliases.end()) {
                found = BareObject(column, row, *alias);
                return true;
            }
            ++row;
        } else {
            ++column;
            row = 0;
        }
        anyAlias = true;
    }
    return false;
}

// Whether a walk of the layout from its root visits every object once, in
// order, each of which a GET finds.
bool BareLayoutWalks() {
    std::vector<std::uint32_t> at = bareRoot;
    std::vector<std::uint32_t> found;
    long objects = 0;
    while (FindBareObject(at, true, found)) {
        std::vector<std::uint32_t> same;
        if (!(at < found) || !FindBareObject(found, false, same) || same != found) {
            return false;
        }
        at = found;
        ++objects;
    }
    return objects == BareObjects();
}

int BareHandler(int pduType, SubAgentVariable* variables) {
    static const char kValue[] = "-45.300000";
    const bool next = pduType == SUBAGENT_PDU_GETNEXT;
    for (SubAgentVariable* variable = variables; variable != nullptr; variable = variable->next) {
        std::vector<std::uint32_t> found;
        if (!FindBareObject(variable->oid, next, found)) {
            if (!next) {
                return SUBAGENT_NO_SUCH_NAME;
            }
            subAgentSetVarEndOfView(variable);
            continue;
        }
        subAgentSetVarObjId(variable, found.data(), static_cast<int>(found.size()));
        subAgentSetVarType(variable, SUBAGENT_TYPE_OCTET_STRING, kValue, sizeof kValue - 1);
    }
    return SUBAGENT_NO_ERROR;
}

// The run on the started program: the cycles, then the walks while they
// publish.
int Run(const Snmpd& snmpd, const std::string& folder, int prefill) {
    QvxSim sim(Scenario(ScenarioPort(kSignalLostSeconds)));
    // The compressed clock would cross midnight and rotate files that an
    // operator's run keeps for a day.
    if (!PrepareRun(sim, folder, FILE_MODE_NO_SCHEDULING)) {
        return 2;
    }
    {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        if (!SnmpAgent.started) {
            std::fprintf(stderr, "the program did not start its sub-agent\n");
            return 2;
        }
    }
    if (!WaitFor([] { return subAgentIsConnected(); }, 10)) {
        std::fprintf(stderr, "the sub-agent is not attached to snmpd\n");
        return 2;
    }
    // The cost of one measurement in the tables (under the lock), with the
    // window full: an alias of its own, measured past its 100 rows, removed
    // again before the cycles add theirs.
    constexpr int kTimed = 300;
    const int timedRow = SnmpAgent_AddAlias("A9 P9 timed");
    const auto writeStart = Steady::now();
    for (int n = 0; n < kTimed; ++n) {
        const RfResults reading = Reading(n);
        SnmpAgent_UpdateAlias(EDITION, 0, 0, timedRow, &reading, n);
    }
    const double writeMicroseconds = Seconds(Steady::now() - writeStart) * 1e6 / kTimed;
    SnmpAgent_DeleteAliases();

    shellUpdate = MeasureHooks.snmpAgentUpdateAlias;
    MeasureHooks.snmpAgentUpdateAlias = CountingUpdate;
    SetConfiguration(kMeasurementSeconds);
    StartCycles();
    if (Measure.threadCount != kInputs) {
        std::fprintf(stderr, "%d threads instead of %d\n", Measure.threadCount.load(), kInputs);
        StopMeasurement();
        return 2;
    }
    const long prefillCount = static_cast<long>(prefill) * kAliases;
    if (!WaitFor([prefillCount] { return published >= prefillCount; }, kPrefillLimitSeconds)) {
        std::fprintf(stderr, "the cycles published %ld measurements, not %ld, in time\n",
                     published.load(), prefillCount);
        StopMeasurement();
        return 2;
    }

    const SnmpSession session = SnmpMgrOpen(snmpd.Address(), "public", 5000, 0);
    Walk tree;
    SnmpMgrStrToOid(SUBAGENT_BASE_OID, tree.root);
    Walk system;
    SnmpMgrStrToOid(SYSTEM_GROUP_OID, system.root);
    system.repeat = true;
    Walk bare;
    SnmpMgrStrToOid(kBareOid, bare.root);
    bare.repeat = true;
    // Warm-up, not counted: the first requests of both paths (snmpd's
    // lookups, the sub-agent's first answers) cost more than the rest.
    {
        Walk warmTree = tree;
        Walk warmSystem = system;
        Walk warmBare = bare;
        warmTree.repeat = true;
        for (int turn = 0; session != 0 && turn < 3; ++turn) {
            warmTree.Step(session, 100);
            warmBare.Step(session, 100);
            warmSystem.Step(session, 100);
        }
    }
    const std::string loadBefore = LoadAverage();
    const long publishedBefore = published;
    const auto walkStart = Steady::now();
    // The three take turns until the whole tree is walked. Each input's
    // measurement adds a row at the end of every Meas column, about 320 a
    // second in all: a walk slower than that never reaches the end, so the
    // turns are bounded in time and count. Every turn of the others slows
    // the tree's walk down, and a slower walk meets a tree grown larger: the
    // others take slices as long as the tree's, at fewer turns.
    const auto deadline = walkStart + kWalkLimit;
    long turns = 0;
    while (session != 0 && Steady::now() < deadline && ++turns <= kMaxTurns &&
           tree.Step(session, 100) && (turns % 2 == 0 || bare.Step(session, 100)) &&
           (turns % 10 != 1 || system.Step(session, 100))) {
    }
    const double walkSeconds = Seconds(Steady::now() - walkStart);
    const long publishedDuring = published - publishedBefore;
    const std::string loadAfter = LoadAverage();
    // The stop waits the session's limit, a moment at this time scale; the
    // threads end soon after.
    StopMeasurement();
    WaitForMeasureThreadsEnded(-1);
    if (session != 0) {
        SnmpMgrClose(session);
    }
    if (session == 0 || tree.failed || system.failed || bare.failed || system.answers == 0 ||
        bare.objects == 0) {
        std::fprintf(stderr, "a walk failed\n");
        return 2;
    }
    if (!tree.done) {
        std::fprintf(stderr, "the tree's walk did not reach its end in time (%ld answers)\n",
                     tree.answers);
        return 2;
    }
    if (publishedDuring == 0) {
        std::fprintf(stderr, "the cycles published nothing during the walk\n");
        return 2;
    }

    const double ratio = tree.Rate() / bare.Rate();
    std::printf(
        "whole-tree walk of %d aliases: %ld answers (%ld objects) in %.2f s, %.0f answers/s\n",
        kAliases, tree.answers, tree.objects, tree.seconds, tree.Rate());
    std::printf(
        "cycles of %d inputs at time scale %g meanwhile: %ld measurements published in the "
        "%.2f s of the turns (%.0f a second), %ld before them\n",
        kInputs, kScale, publishedDuring, walkSeconds,
        static_cast<double>(publishedDuring) / walkSeconds, publishedBefore);
    std::printf("snmpd's system group, in turns with it: %ld answers in %.2f s, %.0f answers/s\n",
                system.answers, system.seconds, system.Rate());
    std::printf(
        "bare subtree of %ld objects on the same sub-agent, in the same turns: %ld answers in "
        "%.2f s, %.0f answers/s, %.0f%% of snmpd's own (the bound of the AgentX path)\n",
        BareObjects(), bare.answers, bare.seconds, bare.Rate(), bare.Rate() / system.Rate() * 100);
    std::printf("load average before and after: %s, %s\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("one measurement written to the tables in %.1f us\n", writeMicroseconds);
    std::printf("ratio to snmpd's own %.0f%% (information: every request crosses AgentX)\n",
                tree.Rate() / system.Rate() * 100);
    std::printf("ratio to the bare subtree %s%% (target at least %.0f%%): %s\n",
                benchfigures::FigureText(ratio * 100, kTarget * 100, 0).c_str(), kTarget * 100,
                benchfigures::Verdict(ratio >= kTarget));
    return ratio >= kTarget ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int prefill = argc > 1 ? std::atoi(argv[1]) : 2;
    // The simulator takes the program's scale from the environment.
    setenv("ORVANE_TIME_SCALE", std::to_string(kScale).c_str(), 1);
    SetClockScale(kScale);
    try {
        Snmpd snmpd({SUBAGENT_BASE_OID, kBareOid});
        setenv("ORVANE_AGENTX_SOCKET", snmpd.AgentXSocket().c_str(), 1);
        // The sub-agent starts the SNMP library, before the first manager
        // session; the bare subtree is registered before the program's start,
        // so that it goes to snmpd with the program's tables.
        MakeBareLayout();
        if (!BareLayoutWalks()) {
            std::fprintf(stderr, "the bare subtree's layout does not walk\n");
            return 2;
        }
        subAgentInit();
        AsnObjectIdentifier bareRoot;
        SnmpMgrStrToOid(kBareOid, bareRoot);
        const std::vector<std::uint32_t> root(bareRoot.begin(), bareRoot.end());
        subAgentRegisterHandler("BareBench", BareHandler, root.data(),
                                static_cast<int>(root.size()));
        // The instrument's host computer, where the program publishes.
        const auto onHost = [] {
            RegistryWriteString(REGISTRY_LOCAL_MACHINE, kHostKey, "MaterialNumber", "2110.4100.02");
        };
        return RunProgram(
            "subagent_bench",
            [&snmpd, prefill](const std::string& folder) { return Run(snmpd, folder, prefill); },
            onHost);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
