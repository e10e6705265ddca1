// The sub-agent's answers per second through snmpd while the cycles write:
// a whole-tree walk (one GETNEXT at a time, SNMPv1, as a manager walks) of
// the DVB-T/H tables of 32 aliases, while 32 threads, standing in for 32
// inputs running their cycles, each write one measurement of their alias
// every 100 ms (and a 33rd alias whose writes are timed first); against
// snmpd's own rate for walks of its system group, through the same session
// in the same way, taking turns with the tree's walk in slices of 100
// requests after a short warm-up of both. The target is a ratio of at least
// 50%; the program fails when it is missed (or when a walk goes wrong). The
// figures follow the machine's load, which it prints.
//
//   subagent_bench [measurements per alias before the walk, default 20]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Edition.h"
#include "SnmpAgent.h"
#include "SnmpManager.h"
#include "Snmpd.h"
#include "SubAgent.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInputs = 32;
constexpr auto kCyclePeriod = std::chrono::milliseconds(100);
constexpr double kTarget = 0.5;
constexpr auto kWalkLimit = std::chrono::minutes(10);
constexpr long kMaxTurns = 20000;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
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
    r.dvbtCellId = static_cast<std::uint32_t>(n);
    r.dvbtBerAfterViterbi = {1.5e-7, 1, 0, 0};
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
        const auto start = Clock::now();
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
        seconds += Seconds(Clock::now() - start);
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
// that answers from a fixed sorted list (no lock, no writers). Its objects
// look like the tables' (a column, a row, a 10-character alias) and it is
// walked again and again in the same turns, 10 requests a turn: the tree's
// walk must still outrun the rows the inputs add.
constexpr const char* kBareOid = ".1.3.6.1.4.1.4917.127.1.1.159.99";
std::vector<std::vector<std::uint32_t>> bareObjects;

void MakeBareObjects() {
    AsnObjectIdentifier root;
    SnmpMgrStrToOid(kBareOid, root);
    const std::string alias = "A1 P1 ch00";
    for (std::uint32_t column = 1; column <= 10; ++column) {
        for (std::uint32_t row = 0; row < 100; ++row) {
            std::vector<std::uint32_t> name(root.begin(), root.end());
            name.insert(name.end(), {1, column, row});
            for (const char c : alias) {
                name.push_back(static_cast<unsigned char>(c));
            }
            bareObjects.push_back(std::move(name));
        }
    }
    std::sort(bareObjects.begin(), bareObjects.end());
}

int BareHandler(int pduType, SubAgentVariable* variables) {
    static const char kValue[] = "-45.300000";
    for (SubAgentVariable* variable = variables; variable != nullptr; variable = variable->next) {
        const auto found =
            pduType == SUBAGENT_PDU_GETNEXT
                ? std::upper_bound(bareObjects.begin(), bareObjects.end(), variable->oid)
                : std::lower_bound(bareObjects.begin(), bareObjects.end(), variable->oid);
        if (found == bareObjects.end() ||
            (pduType != SUBAGENT_PDU_GETNEXT && *found != variable->oid)) {
            if (pduType != SUBAGENT_PDU_GETNEXT) {
                return SUBAGENT_NO_SUCH_NAME;
            }
            subAgentSetVarEndOfView(variable);
            continue;
        }
        subAgentSetVarObjId(variable, found->data(), static_cast<int>(found->size()));
        subAgentSetVarType(variable, SUBAGENT_TYPE_OCTET_STRING, kValue, sizeof kValue - 1);
    }
    return SUBAGENT_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    const int prefill = argc > 1 ? std::atoi(argv[1]) : 20;
    Snmpd snmpd({SUBAGENT_BASE_OID, kBareOid});
    setenv("ORVANE_AGENTX_SOCKET", snmpd.AgentXSocket().c_str(), 1);
    // The sub-agent starts the SNMP library, before the first manager
    // session; the bare subtree is registered before the program's start, so
    // that it goes to snmpd with the program's tables.
    MakeBareObjects();
    subAgentInit();
    {
        AsnObjectIdentifier bareRoot;
        SnmpMgrStrToOid(kBareOid, bareRoot);
        const std::vector<std::uint32_t> root(bareRoot.begin(), bareRoot.end());
        subAgentRegisterHandler("BareBench", BareHandler, root.data(),
                                static_cast<int>(root.size()));
    }
    SnmpAgent_Init(EDITION);
    if (!subAgentIsConnected()) {
        std::fprintf(stderr, "the sub-agent is not attached to snmpd\n");
        return 2;
    }
    // The cost of one measurement in the tables (under the lock), with the
    // window full: an alias of its own, measured past its 100 rows.
    constexpr int kTimed = 300;
    const int timedRow = SnmpAgent_AddAlias("A9 P9 timed");
    const auto writeStart = Clock::now();
    for (int n = 0; n < kTimed; ++n) {
        const RfResults reading = Reading(n);
        SnmpAgent_UpdateAlias(EDITION, 1, 0, timedRow, &reading, n);
    }
    const double writeMicroseconds = Seconds(Clock::now() - writeStart) * 1e6 / kTimed;
    std::vector<int> rows;
    for (int input = 0; input < kInputs; ++input) {
        char alias[32];
        std::snprintf(alias, sizeof alias, "A%d P%d ch%02d", input / 4 + 1, input % 4 + 1, input);
        rows.push_back(SnmpAgent_AddAlias(alias));
        for (int n = 0; n < prefill; ++n) {
            const RfResults reading = Reading(n);
            SnmpAgent_UpdateAlias(EDITION, 1, 0, rows.back(), &reading, n);
        }
    }

    std::atomic<bool> running{true};
    std::atomic<long> measurements{0};
    std::vector<std::thread> inputs;
    for (int input = 0; input < kInputs; ++input) {
        inputs.emplace_back([&running, &measurements, row = rows[input], prefill] {
            auto next = Clock::now();
            for (int n = prefill; running.load(); ++n) {
                const RfResults reading = Reading(n);
                SnmpAgent_UpdateAlias(EDITION, 1, 0, row, &reading, n);
                ++measurements;
                next += kCyclePeriod;
                std::this_thread::sleep_until(next);
            }
        });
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
    // The three take turns until the whole tree is walked. The inputs add 320
    // objects a second at the end of each Meas column: a walk slower than that
    // never reaches the end, so the turns are bounded in time and count.
    const auto deadline = Clock::now() + kWalkLimit;
    long turns = 0;
    while (session != 0 && Clock::now() < deadline && ++turns <= kMaxTurns &&
           tree.Step(session, 100) && bare.Step(session, 10) && system.Step(session, 100)) {
    }
    const bool ok = session != 0 && tree.done && !system.failed && system.answers > 0 &&
                    !bare.failed && bare.objects > 0;
    running = false;
    for (std::thread& input : inputs) {
        input.join();
    }
    if (session != 0) {
        SnmpMgrClose(session);
    }
    SnmpAgent_Terminate();
    if (!ok) {
        if (tree.failed || system.failed || bare.failed || bare.objects == 0 || session == 0) {
            std::fprintf(stderr, "a walk failed\n");
        } else {
            std::fprintf(stderr, "the tree's walk did not reach its end in time (%ld answers)\n",
                         tree.answers);
        }
        return 2;
    }

    const double ratio = tree.Rate() / system.Rate();
    std::printf(
        "whole-tree walk: %ld answers (%ld objects) in %.2f s, %.0f answers/s (%ld "
        "measurements written by %d inputs meanwhile)\n",
        tree.answers, tree.objects, tree.seconds, tree.Rate(), measurements.load(), kInputs);
    std::printf("snmpd's system group, in turns with it: %ld answers in %.2f s, %.0f answers/s\n",
                system.answers, system.seconds, system.Rate());
    std::printf(
        "bare subtree of the same sub-agent, in the same turns: %ld answers in %.2f s, %.0f "
        "answers/s, %.0f%% of snmpd's own (the bound of the AgentX path); the program's tree "
        "reaches %.0f%% of it\n",
        bare.answers, bare.seconds, bare.Rate(), bare.Rate() / system.Rate() * 100,
        tree.Rate() / bare.Rate() * 100);
    std::printf("load average before and after: %s, %s\n", loadBefore.c_str(),
                LoadAverage().c_str());
    std::printf("one measurement written to the tables in %.1f us\n", writeMicroseconds);
    std::printf("ratio %.0f%% (target at least %.0f%%): %s\n", ratio * 100, kTarget * 100,
                ratio >= kTarget ? "met" : "MISSED");
    return ratio >= kTarget ? 0 : 1;
}
