// The measurement cycles of the DVB-T2 edition on the headless program
// against the simulated instrument on loopback: 32 inputs (eight analyzers of
// four ports) of 10 entries each, one thread per input. Prints, in one run:
// - the overhead per entry: the time a thread spends on one entry beyond the
//   waits the cycle itself prescribes (the stop event's first poll, the
//   settling of a signal lost for a moment after the retune, the LED's first
//   poll and the measurement time) and beyond the time it waits for the
//   instrument's replies, between the 1,000th and the 10,000th measured
//   entry. The replies are the simulator's time, not the program's: with 32
//   threads asking a simulator that answers one request at a time, on a
//   machine that other work loads, they can outweigh everything else. The
//   figure with the replies, the requests per entry, the mean reply time and
//   the CPU of both processes per entry are printed beside it, so that a
//   program that asked more often than it should shows, however the machine
//   is loaded;
// - the resident memory after 1,000 and after 10,000 measured entries;
// - the CPU the program uses while all 32 threads wait their measurement
//   time, at real time (each thread then downloads its port's log every
//   500 ms).
// Exits 1 when a figure misses its target (overhead under 50 ms, CPU under
// 1% of one core, the second memory figure within 5% of the first), 2 when
// the run itself fails.
//
// The time spent waiting for replies is taken where the SNMP layer waits on
// its socket: the link wraps the library's select and send calls (see
// bench/CMakeLists.txt), so that nothing in the program changes for the
// measurement.

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "Clock.h"
#include "CyclesBench.h"
#include "FigureText.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

using Steady = std::chrono::steady_clock;

namespace {

// Every thread's waits for the instrument's replies, those of the requests
// that the cycle's clocked waits make as they go (the settling's polls and
// the log downloads of the measurement time: such a wait ends on the clock,
// so their replies do not lengthen it) and those of all the others; and the
// requests sent.
std::atomic<long long> replyWaitNs{0};
std::atomic<long long> replyWaitOutsideNs{0};
std::atomic<long> requestsSent{0};
thread_local bool insideClockedWait = false;

// Whether a request is one that a clocked wait makes: a GET of the settled
// column alone, or of a log's info row or entry as the download asks them
// (the watch for the stop event asks single values).
bool MadeInsideClockedWait(const netsnmp_pdu* pdu) {
    static const oid kSettled[] = {1, 3, 6, 1, 4, 1, 4917, 127, 1, 1, 157, 3, 2, 1, 6, 1, 19};
    static const oid kLog[] = {1, 3, 6, 1, 4, 1, 4917, 127, 1, 1, 157, 3, 13};
    if (pdu == nullptr || pdu->command != SNMP_MSG_GET || pdu->variables == nullptr) {
        return false;
    }
    int bindings = 0;
    for (const netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable) {
        ++bindings;
    }
    const netsnmp_variable_list& first = *pdu->variables;
    const auto under = [&first](const oid* prefix, std::size_t length) {
        return first.name_length > length &&
               snmp_oid_compare(first.name, length, prefix, length) == 0;
    };
    return (bindings == 1 && under(kSettled, OID_LENGTH(kSettled))) ||
           (bindings >= 3 && under(kLog, OID_LENGTH(kLog)));
}

}  // namespace

// The library's calls as the link wraps them (--wrap): the select on the
// session's socket is the wait for a reply, and every request goes out
// through the send.
extern "C" {
int __real_netsnmp_large_fd_set_select(int count, netsnmp_large_fd_set* readable,
                                       netsnmp_large_fd_set* writable, netsnmp_large_fd_set* failed,
                                       timeval* timeout);
int __real_snmp_sess_send(void* session, netsnmp_pdu* pdu);

int __wrap_netsnmp_large_fd_set_select(int count, netsnmp_large_fd_set* readable,
                                       netsnmp_large_fd_set* writable, netsnmp_large_fd_set* failed,
                                       timeval* timeout) {
    const auto begin = Steady::now();
    const int ready =
        __real_netsnmp_large_fd_set_select(count, readable, writable, failed, timeout);
    const long long ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - begin).count();
    replyWaitNs += ns;
    if (!insideClockedWait) {
        replyWaitOutsideNs += ns;
    }
    return ready;
}

int __wrap_snmp_sess_send(void* session, netsnmp_pdu* pdu) {
    ++requestsSent;
    insideClockedWait = MadeInsideClockedWait(pdu);
    return __real_snmp_sess_send(session, pdu);
}
}

namespace {

using namespace cyclesbench;
using benchfigures::FigureText;
using benchfigures::Verdict;

constexpr double kScale = 0.01;  // program seconds run 100 times faster
constexpr int kMeasurementSeconds = 1;
constexpr long kFirstMark = 1000;
constexpr long kSecondMark = 10000;
// The waits of one entry in program seconds: the first 100 ms pass of the
// stop watch (the stop event is logged at once), the settling (the signal
// is lost for 5 s after the retune, then must stay valid for 2 s), the
// 500 ms before the LED's first read, and the measurement time. The loss
// lasts 50 ms of real time at this scale, longer than the replies take on
// a loaded machine: a settling whose first poll came after the loss had
// ended would wait for it up to its limit, 10 s, and that time would count
// as the program's.
constexpr double kSignalLostSeconds = 5.0;
// A settling that lasted this long did not see the loss.
constexpr double kSettleMissedSeconds = 9.5;
constexpr double kWaitsPerEntry = 0.1 + kSignalLostSeconds + 2.0 + 0.5 + kMeasurementSeconds;

constexpr double kOverheadTargetMs = 50.0;
constexpr double kCpuTargetPercent = 1.0;
constexpr double kMemoryTargetRatio = 1.05;
constexpr double kCpuWindowSeconds = 5.0;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of the simulator, the program's child.
double SimulatorCpuSeconds() {
    const std::string parent = std::to_string(getpid());
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(process.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) {
            continue;
        }
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(qvxsim)") == std::string::npos) {
            continue;
        }
        // After the name: state, ppid, and from the 14th field on utime, stime.
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < line.size()) {
            const std::size_t end = line.find(' ', at);
            fields.push_back(line.substr(at, end - at));
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
        if (fields.size() > 12 && fields[1] == parent) {
            const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
            return (std::strtod(fields[11].c_str(), nullptr) +
                    std::strtod(fields[12].c_str(), nullptr)) /
                   ticks;
        }
    }
    return 0.0;
}

// The simulator's log of requests, sorted: settle polls (one binding of the
// polled column), event-log reads, and the rest.
// Also the settlings (runs of polls on one port) and those that lasted so
// long that they cannot have seen the loss.
struct RequestKinds {
    long all = 0;
    long settlePolls = 0;
    long logReads = 0;
    long settlings = 0;
    long settlingsMissed = 0;
};

RequestKinds SortRequests(const std::vector<QvxSimRequest>& requests) {
    const std::string base = QVX_BASE_OID;
    const std::string settle = base + ".3.2.1.6.1.19.";
    const std::string log = base + ".3.13.";
    // Per port (by the index after the simulator's MAC prefix): the first
    // poll of the run going on, or -1.
    std::map<std::string, double> runs;
    const auto portOf = [](const std::string& oid) {
        const std::size_t at = oid.find(".2.0.0.0.0.");
        return at == std::string::npos ? std::string() : oid.substr(at);
    };
    RequestKinds kinds;
    std::map<std::string, double> lastPoll;
    for (const QvxSimRequest& request : requests) {
        ++kinds.all;
        if (request.oids.empty()) {
            continue;
        }
        const std::string port = portOf(request.oids[0]);
        const bool poll = request.oids.size() == 1 && request.oids[0].rfind(settle, 0) == 0;
        if (poll) {
            ++kinds.settlePolls;
            if (runs.count(port) == 0) {
                runs[port] = request.time;
            }
            lastPoll[port] = request.time;
            continue;
        }
        if (request.oids[0].rfind(log, 0) == 0) {
            ++kinds.logReads;
        }
        const auto run = runs.find(port);
        if (run != runs.end()) {
            ++kinds.settlings;
            kinds.settlingsMissed += lastPoll[port] - run->second >= kSettleMissedSeconds;
            runs.erase(run);
        }
    }
    return kinds;
}

// Rows whose status cell shows the wait's picture: threads in their
// measurement time.
int RowsWaiting() {
    int logging = 0;
    GetCtrlBitmap(Gui.mainPanel, PICTURE_LOGGING, logging);
    int waiting = 0;
    for (int row = 1; row <= Table.rows; ++row) {
        int picture = 0;
        GetTableCellVal(Table.panel, Table.control, MakePoint(1, row), picture);
        waiting += picture == logging;
    }
    return waiting;
}

int Run(const std::string& folder) {
    QvxSim sim(Scenario(ScenarioPort(kSignalLostSeconds)));
    // The compressed clock would cross midnight and rotate files that an
    // operator's run keeps for a day.
    if (!PrepareRun(sim, folder, FILE_MODE_NO_SCHEDULING)) {
        return 2;
    }

    // Cycles of short entries: the overhead and the memory.
    SetConfiguration(kMeasurementSeconds);
    StartCycles();
    if (Measure.threadCount != kInputs) {
        std::fprintf(stderr, "%d threads instead of %d\n", Measure.threadCount.load(), kInputs);
        return 2;
    }
    if (!WaitFor([] { return measured >= kFirstMark; }, 600)) {
        std::fprintf(stderr, "no %ld measurements in time\n", kFirstMark);
        return 2;
    }
    const long firstCount = measured;
    const auto firstTime = Steady::now();
    const long firstMemory = ResidentKilobytes();
    const long long firstReplyNs = replyWaitNs;
    const long long firstOutsideNs = replyWaitOutsideNs;
    const long firstRequests = requestsSent;
    const double firstCpu = CpuSeconds();
    const double firstSimCpu = SimulatorCpuSeconds();
    if (!WaitFor([] { return measured >= kSecondMark; }, 1200)) {
        std::fprintf(stderr, "no %ld measurements in time\n", kSecondMark);
        return 2;
    }
    const long secondCount = measured;
    const auto secondTime = Steady::now();
    const long secondMemory = ResidentKilobytes();
    const long long secondReplyNs = replyWaitNs;
    const long long secondOutsideNs = replyWaitOutsideNs;
    const long secondRequests = requestsSent;
    const double secondCpu = CpuSeconds();
    const double secondSimCpu = SimulatorCpuSeconds();
    // The simulator's own count of what arrived, over two more entries per
    // input, sorted by kind.
    sim.ClearLog();
    const long logFrom = measured;
    const long sentFrom = requestsSent;
    if (!WaitFor([logFrom] { return measured >= logFrom + 2 * kInputs; }, 120)) {
        std::fprintf(stderr, "no %d further measurements in time\n", 2 * kInputs);
        return 2;
    }
    const long sentTo = requestsSent;
    const RequestKinds kinds = SortRequests(sim.RequestLog());
    const long logTo = measured;
    // The stop waits the session's limit, a moment at this time scale; the
    // threads end soon after.
    StopMeasurement();
    WaitForMeasureThreadsEnded(-1);

    const double entries = static_cast<double>(secondCount - firstCount);
    const double seconds = std::chrono::duration<double>(secondTime - firstTime).count();
    const double perEntryMs = 1000.0 * seconds * kInputs / entries;
    const double waitsMs = 1000.0 * kWaitsPerEntry * kScale;
    const double replyMs = static_cast<double>(secondReplyNs - firstReplyNs) / 1e6 / entries;
    const double requestsPerEntry = static_cast<double>(secondRequests - firstRequests) / entries;
    const double outsideMs = static_cast<double>(secondOutsideNs - firstOutsideNs) / 1e6 / entries;
    const double overheadMs = perEntryMs - waitsMs - outsideMs;
    const double cpuPerEntryMs = 1000.0 * (secondCpu - firstCpu) / entries;
    const double simCpuPerRequestUs =
        1e6 * (secondSimCpu - firstSimCpu) / static_cast<double>(secondRequests - firstRequests);
    const double loggedEntries = static_cast<double>(logTo - logFrom);
    const double memoryRatio = static_cast<double>(secondMemory) / static_cast<double>(firstMemory);

    // Long entries: every thread in its measurement time, at real time.
    SetConfiguration(3600);
    StartCycles();
    if (!WaitFor([] { return RowsWaiting() == kInputs; }, 120)) {
        std::fprintf(stderr, "the threads did not all reach their measurement time\n");
        return 2;
    }
    SetClockScale(1.0);
    // The steps begun at the compressed scale end first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::fprintf(stderr, "measuring the CPU while every thread waits\n");
    const double cpuBefore = CpuSeconds();
    const auto realBefore = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kCpuWindowSeconds));
    const double cpuPercent = 100.0 * (CpuSeconds() - cpuBefore) /
                              std::chrono::duration<double>(Steady::now() - realBefore).count();
    const bool stillWaiting = RowsWaiting() == kInputs;
    SetClockScale(kScale);
    // The stop waits the session's limit, a moment at this time scale; the
    // threads end soon after.
    StopMeasurement();
    WaitForMeasureThreadsEnded(-1);

    std::printf("measurement cycles, %d inputs of %d entries, time scale %g\n", kInputs,
                kEntriesPerInput, kScale);
    std::printf("  per entry: %.2f ms, of which the cycle's own waits %.2f ms\n", perEntryMs,
                waitsMs);
    std::printf(
        "  the instrument's replies per entry: %.2f ms, %.2f ms of them outside the clocked "
        "waits\n",
        replyMs, outsideMs);
    const bool overheadMet = overheadMs < kOverheadTargetMs;
    const bool cpuMet = cpuPercent < kCpuTargetPercent;
    const bool memoryMet = memoryRatio <= kMemoryTargetRatio;
    std::printf(
        "  overhead per entry beyond the waits and those replies: %s ms (target under %.0f "
        "ms: %s); with them %.2f ms\n",
        FigureText(overheadMs, kOverheadTargetMs, 2).c_str(), kOverheadTargetMs,
        Verdict(overheadMet), overheadMs + outsideMs);
    std::printf(
        "  SNMP requests per entry: %.2f sent, mean reply %.3f ms; over %ld more entries %.2f "
        "sent, the simulator's log %.2f, of which %.2f settle polls and %.2f event-log reads\n",
        requestsPerEntry, replyMs / requestsPerEntry, logTo - logFrom,
        static_cast<double>(sentTo - sentFrom) / loggedEntries,
        static_cast<double>(kinds.all) / loggedEntries,
        static_cast<double>(kinds.settlePolls) / loggedEntries,
        static_cast<double>(kinds.logReads) / loggedEntries);
    std::printf("  settlings in that stretch: %ld, %ld of them without seeing the loss\n",
                kinds.settlings, kinds.settlingsMissed);
    std::printf("  CPU per entry: program %.3f ms; simulator %.1f us per request\n", cpuPerEntryMs,
                simCpuPerRequestUs);
    std::printf("  CPU while all threads wait: %s%% of one core (target under %.0f%%: %s)\n",
                FigureText(cpuPercent, kCpuTargetPercent, 3).c_str(), kCpuTargetPercent,
                Verdict(cpuMet));
    std::printf(
        "  resident memory after %ld entries: %ld kB, after %ld: %ld kB (%s%%, target "
        "within %.0f%%: %s)\n",
        firstCount, firstMemory, secondCount, secondMemory,
        FigureText(100.0 * (memoryRatio - 1.0), 100.0 * (kMemoryTargetRatio - 1.0), 2, true)
            .c_str(),
        100.0 * (kMemoryTargetRatio - 1.0), Verdict(memoryMet));
    // A settling that missed the loss waited out its limit: the overhead
    // would then be the scenario's, not the program's.
    if (kinds.settlingsMissed != 0) {
        std::fprintf(stderr, "a settling did not see the signal's loss\n");
        return 2;
    }
    if (!stillWaiting) {
        std::fprintf(stderr, "a thread left its measurement time during the CPU window\n");
        return 2;
    }
    const bool met = overheadMet && cpuMet && memoryMet;
    std::printf("%s\n", met ? "all targets met" : "a target was missed");
    return met ? 0 : 1;
}

}  // namespace

int main() {
    // The simulator takes the program's scale from the environment.
    setenv("ORVANE_TIME_SCALE", std::to_string(kScale).c_str(), 1);
    SetClockScale(kScale);
    return RunProgram("measure_cycles_bench", Run);
}
