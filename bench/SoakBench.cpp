// A long unattended run of the DVB-T2 edition on the headless program against
// the simulated instrument on loopback: 32 inputs (eight analyzers of four
// ports) of 10 entries each, one thread per input, for a number of program
// days on the program's compressed clock (ORVANE_TIME_SCALE, with
// ORVANE_START_TIME placing it before a midnight, a week's and a month's end).
// The ports' event logs start just below the numbering's wrap, so that it
// comes within the run. At the end of every program day (of every six hours
// in a run of one day) it notes the resident memory, the threads, the open
// descriptors, the measured entries and the requests the simulator received;
// at the end it counts the lines of the measurement files. Prints one line
// per period and the figures:
// - resident memory and threads at the end of the first period and of the
//   last (flat: the memory within 5%, the threads equal);
// - the measurement files' data lines against the measured entries (equal),
//   every line whole (ending in CR LF);
// - the requests per measured entry over windows of the same number of
//   entries, from the end of every input's first pass on (constant: each
//   window within 1% of the first). Counted are the requests whose number
//   per entry the program's design fixes: every SET of the reconfiguration,
//   the port type's read, the log entries' reads, the signal state's and
//   the readings' reads. Left out are the polls of the waits (the stop
//   event's watch, the settling, the LED after the start, the log's info
//   row at every pass of the measurement time): a wait polls until its time
//   is up, and at the soak's scale that time is a few milliseconds, so how
//   many polls fit into it is set by how fast the replies come back, not by
//   the program. Their number per entry is printed beside, unjudged;
// - whether the log numbering wrapped within the run.
// Exits 1 when a figure is not flat, equal or constant, 2 when the run
// itself fails.
//
// The requests are counted where they leave the program: the link wraps the
// SNMP library's send (see bench/CMakeLists.txt), and each measurement
// thread's requests since its previous entry are that entry's, taken when
// the entry goes to the files. So an entry's requests are all its own, and
// the entries in progress at a window's ends weigh nothing.
//
//   soak_bench [--days N] [--measurement-time SECONDS] [--wrap-after ENTRIES]
//
// --wrap-after: the log entries each port takes before its numbering wraps
// (default 300, a few program hours into the run).

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <nlohmann/json.hpp>

#include "Clock.h"
#include "CyclesBench.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureQvxFrame.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "SnmpManager.h"
#include "qvxMib.h"

using nlohmann::json;
using Steady = std::chrono::steady_clock;

namespace {

// The polls of the cycle's waits, below the instrument's base OID: the
// first binding's object, and whether the poll asks it alone. Made once the
// instrument is detected, before the cycles start; until then every request
// counts as fixed (none of them is an entry's).
struct PollObject {
    AsnObjectIdentifier oid;
    bool alone = false;
};
std::vector<PollObject> pollObjectsMade;
std::atomic<const std::vector<PollObject>*> pollObjects{nullptr};

void SetPollObjects(const std::string& baseOid) {
    // The LED after the monitoring start; the settling's reading of the
    // DVB-T2 signal; the log's info row (the stop watch reads its highest
    // number, the download all three at every pass); the stop watch's event
    // read at its cursor.
    const std::pair<const char*, bool> polls[] = {{".3.1.2.5.1.20", true},
                                                  {".3.2.1.6.1.19", true},
                                                  {".3.13.2.1", false},
                                                  {".3.13.3.1.5", true}};
    for (const auto& [column, alone] : polls) {
        PollObject poll;
        poll.alone = alone;
        if (SnmpMgrStrToOid(baseOid, column, poll.oid)) {
            pollObjectsMade.push_back(poll);
        }
    }
    pollObjects.store(&pollObjectsMade, std::memory_order_release);
}

bool IsPoll(const netsnmp_pdu* pdu) {
    const std::vector<PollObject>* polls = pollObjects.load(std::memory_order_acquire);
    if (polls == nullptr || pdu == nullptr || pdu->command != SNMP_MSG_GET ||
        pdu->variables == nullptr) {
        return false;
    }
    const netsnmp_variable_list& first = *pdu->variables;
    for (const PollObject& poll : *polls) {
        if (first.name_length > poll.oid.size() &&
            std::equal(poll.oid.begin(), poll.oid.end(), first.name,
                       [](std::uint32_t a, oid b) { return a == b; }) &&
            (!poll.alone || first.next_variable == nullptr)) {
            return true;
        }
    }
    return false;
}

// The requests the calling thread has sent.
thread_local std::uint64_t fixedSent = 0;
thread_local std::uint64_t pollsSent = 0;

}  // namespace

// The library's send as the link wraps it (--wrap): every request of the
// program's sessions goes out through it.
extern "C" {
int __real_snmp_sess_send(void* session, netsnmp_pdu* pdu);

int __wrap_snmp_sess_send(void* session, netsnmp_pdu* pdu) {
    ++(IsPoll(pdu) ? pollsSent : fixedSent);
    return __real_snmp_sess_send(session, pdu);
}
}

namespace {

using namespace cyclesbench;

constexpr double kSecondsPerDay = 86400.0;
constexpr std::uint64_t kSequenceModulus = 4000000000ULL;
// After a retune the signal is lost for 0.3 s, then settles.
constexpr double kSignalLostSeconds = 0.3;

constexpr double kMemoryTargetRatio = 1.05;
// Every entry sends the same fixed requests; a retry after a fault adds one
// (none is planted here, but a reply lost on a loaded machine is retried).
// One request more in every tenth entry of a window is beyond it (an entry
// of this run sends ten), one more in every entry far beyond.
constexpr double kRequestsTolerance = 0.01;
// The fewest entries of a window of the requests per entry: four per input,
// so that every input weighs in each window.
constexpr long kFewestWindowEntries = 4 * kInputs;

// The requests of the measured entries, taken as each entry goes to the
// files.
struct RequestSample {
    long measured = 0;
    std::uint64_t requests = 0;  // fixed per entry
    std::uint64_t polls = 0;
};

std::mutex tallyMutex;
RequestSample tally;
void (*countingWrite)(ConfigurationEntry&, const RfResults&,
                      const std::vector<LogEntry>&) = nullptr;

// On the measurement thread, once the entry's last request has come back:
// what the thread sent since its previous entry is this entry's.
void TallyingWrite(ConfigurationEntry& entry, const RfResults& results,
                   const std::vector<LogEntry>& logEntries) {
    countingWrite(entry, results, logEntries);
    thread_local std::uint64_t fixedBefore = 0;
    thread_local std::uint64_t pollsBefore = 0;
    std::lock_guard<std::mutex> guard(tallyMutex);
    ++tally.measured;
    tally.requests += fixedSent - fixedBefore;
    tally.polls += pollsSent - pollsBefore;
    fixedBefore = fixedSent;
    pollsBefore = pollsSent;
}

RequestSample Tally() {
    std::lock_guard<std::mutex> guard(tallyMutex);
    return tally;
}

// The requests (or the polls) per entry in `windows` windows of the same
// number of measured entries, from the samples (in order; the first one
// opens the first window). Empty when there are too few entries for the
// windows.
std::vector<double> RequestsPerEntry(const std::vector<RequestSample>& samples, int windows,
                                     std::uint64_t RequestSample::*count) {
    std::vector<double> figures;
    if (samples.size() < 2) {
        return figures;
    }
    const long entries = samples.back().measured - samples.front().measured;
    if (entries < windows * kFewestWindowEntries) {
        return figures;
    }
    RequestSample open = samples.front();
    std::size_t next = 1;
    for (int w = 1; w <= windows; ++w) {
        const long end = samples.front().measured + entries * w / windows;
        while (samples[next].measured < end) {
            ++next;
        }
        const RequestSample& close = samples[next];
        figures.push_back(static_cast<double>(close.*count - open.*count) /
                          static_cast<double>(close.measured - open.measured));
        open = close;
    }
    return figures;
}

// The entries of a /proc folder, "." and ".." left out.
int CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

std::string DateText(const DateTime& t) {
    static const char* const kDays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    char text[40];
    std::snprintf(text, sizeof text, "%s %04d-%02d-%02d %02d:%02d", kDays[t.weekday % 7], t.year,
                  t.month, t.day, t.hour, t.minute);
    return text;
}

std::uint64_t RequestsSoFar(QvxSim& sim) {
    const json counters = sim.Command({{"command", "counters"}});
    return counters.value("get", std::uint64_t{0}) + counters.value("getnext", std::uint64_t{0}) +
           counters.value("set", std::uint64_t{0});
}

// The highest log number of the first port, read as the program reads it.
bool HighestLogNumber(std::uint32_t& highest) {
    SnmpSession session = 0;
    if (QVX_NewSession(Qvx.agentAddress, Qvx.community, 5000, 0, session).code != 0) {
        return false;
    }
    const PortAddress port = AnalyzerPortAddress(Qvx, 0, 1);
    std::uint32_t lowest = 0;
    std::uint32_t held = 0;
    const bool read =
        qvx_GetLogInfoTable(session, Qvx.baseOid, lowest, highest, held, port.mac, port.port)
            .code >= 0;
    QVX_CloseSession(session);
    return read;
}

// The data lines of the measurement files: every line after the header and
// the empty line below it; broken counts those that do not end in CR LF.
long MeasurementFileLines(const std::string& folder, int& files, long& broken) {
    long lines = 0;
    files = 0;
    broken = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().filename().string().rfind("Measure_", 0) != 0) {
            continue;
        }
        ++files;
        std::ifstream file(item.path(), std::ios::binary);
        std::string line;
        long number = 0;
        while (std::getline(file, line)) {
            if (++number <= 2) {
                continue;
            }
            ++lines;
            broken += line.empty() || line.back() != '\r' || file.eof();
        }
    }
    return lines;
}

struct DaySample {
    std::string date;
    long memory = 0;
    int threads = 0;
    int descriptors = 0;
    long measured = 0;
    std::uint64_t requests = 0;
    std::uint32_t highestLog = 0;
};

struct Options {
    int days = 30;
    int measurementSeconds = 10;
    long wrapAfter = 300;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        char* end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end != '\0' || !(value > 0) || value > 1e6) {
            return false;
        }
        if (name == "--days") {
            options.days = static_cast<int>(value);
        } else if (name == "--measurement-time") {
            options.measurementSeconds = static_cast<int>(value);
        } else if (name == "--wrap-after") {
            options.wrapAfter = static_cast<long>(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.days >= 1 && options.measurementSeconds >= 1 &&
           options.wrapAfter >= 1;
}

int Run(const std::string& folder, const Options& options) {
    const std::uint64_t firstLog = kSequenceModulus - static_cast<std::uint64_t>(options.wrapAfter);
    json port = ScenarioPort(kSignalLostSeconds);
    port["log"] = {{"first", firstLog}};
    QvxSim sim(Scenario(port));
    if (!PrepareRun(sim, folder, FILE_MODE_EVERY_DAY)) {
        return 2;
    }
    SetPollObjects(Qvx.baseOid);
    countingWrite = MeasureHooks.writeMeasurementToFiles;
    MeasureHooks.writeMeasurementToFiles = TallyingWrite;

    const double scale = ClockScale();
    std::printf("soak: %d inputs of %d entries, measurement time %d s, %d days at time scale %g\n",
                kInputs, kEntriesPerInput, options.measurementSeconds, options.days, scale);
    std::printf("  program time starts %s; the log numbering starts at %llu\n",
                DateText(GetCurrentDateTime()).c_str(), static_cast<unsigned long long>(firstLog));
    std::printf("  %-6s %-19s %10s %8s %6s %10s %12s\n", "day", "ends at", "RSS kB", "threads",
                "fds", "entries", "requests");
    std::fflush(stdout);

    SetConfiguration(options.measurementSeconds);
    StartCycles();
    if (Measure.threadCount != kInputs) {
        std::fprintf(stderr, "%d threads instead of %d\n", Measure.threadCount.load(), kInputs);
        return 2;
    }

    const double origin = ClockSeconds();
    const int periodsPerDay = options.days == 1 ? 4 : 1;
    const int periods = options.days * periodsPerDay;
    const double periodSeconds = kSecondsPerDay / periodsPerDay;
    // A period may take three times its share of real time on a busy machine
    // before the run counts as stuck.
    const double periodLimitSeconds = 3.0 * periodSeconds * scale + 60.0;
    std::vector<DaySample> samples;
    // The requests per entry count from the end of every input's first
    // pass, the start-up's own requests aside, in as many windows as there
    // are periods after the first; sampled kSamplesPerPeriod times a period,
    // into room made before the first figure of memory.
    constexpr int kSamplesPerPeriod = 64;
    const double sampleStep = periodSeconds / kSamplesPerPeriod;
    double nextSample = 0.0;
    bool firstPassSeen = false;
    std::vector<RequestSample> requestSamples;
    requestSamples.reserve(static_cast<std::size_t>(periods * kSamplesPerPeriod + 1));
    const int windows = std::max(2, periods - 1);
    const auto sampleRequests = [&](bool now) {
        // Every input past its first pass: an input that the machine kept
        // behind still pays for its first reads of its port (the whole event
        // log among them) in the first window otherwise.
        if (!firstPassSeen && FewestMeasuredOfAnInput() < kEntriesPerInput) {
            return;
        }
        if (!firstPassSeen || now || ClockSeconds() - origin >= nextSample) {
            requestSamples.push_back(Tally());
            nextSample = ClockSeconds() - origin + sampleStep;
            firstPassSeen = true;
        }
    };
    const auto windowsFilled = [&] {
        return firstPassSeen && Tally().measured - requestSamples.front().measured >=
                                    static_cast<long>(windows) * kFewestWindowEntries;
    };
    const auto fail = [](const char* what, int period) {
        std::fprintf(stderr, "period %d: %s\n", period, what);
        StopMeasurement();
        return 2;
    };
    for (int period = 1; period <= periods; ++period) {
        const auto realDeadline = Steady::now() + std::chrono::duration<double>(periodLimitSeconds);
        while (ClockSeconds() - origin < period * periodSeconds) {
            if (Steady::now() > realDeadline) {
                return fail("did not end in time", period);
            }
            sampleRequests(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        DaySample sample;
        sample.date = DateText(GetCurrentDateTime());
        sample.measured = measured;
        sample.requests = RequestsSoFar(sim);
        sample.memory = ResidentKilobytes();
        sample.threads = CountEntries("/proc/self/task");
        sample.descriptors = CountEntries("/proc/self/fd");
        if (!HighestLogNumber(sample.highestLog)) {
            return fail("the log's info row could not be read", period);
        }
        if (!samples.empty() && sample.measured <= samples.back().measured) {
            return fail("no entry measured", period);
        }
        samples.push_back(sample);
        char day[16];
        std::snprintf(day, sizeof day, "%g", static_cast<double>(period) / periodsPerDay);
        std::printf("  %-6s %-19s %10ld %8d %6d %10ld %12llu\n", day, sample.date.c_str(),
                    sample.memory, sample.threads, sample.descriptors, sample.measured,
                    static_cast<unsigned long long>(sample.requests));
        std::fflush(stdout);
    }
    // A busy machine measures fewer entries in the run's program time: the
    // cycles go on until the windows have their entries, within a period's
    // limit.
    const auto extraDeadline = Steady::now() + std::chrono::duration<double>(periodLimitSeconds);
    while (!windowsFilled() && Steady::now() < extraDeadline) {
        sampleRequests(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sampleRequests(true);
    const std::vector<double> perEntry =
        RequestsPerEntry(requestSamples, windows, &RequestSample::requests);
    const std::vector<double> pollsPerEntry =
        RequestsPerEntry(requestSamples, windows, &RequestSample::polls);
    if (perEntry.empty()) {
        std::fprintf(stderr, "too few entries after the first pass for %d windows\n", windows);
        StopMeasurement();
        return 2;
    }
    StopMeasurement();
    const long measuredTotal = measured;
    int files = 0;
    long broken = 0;
    const long lines = MeasurementFileLines(folder, files, broken);

    double worstDeviation = 0.0;
    for (double figure : perEntry) {
        worstDeviation = std::max(worstDeviation, std::fabs(figure / perEntry.front() - 1.0));
    }
    int wrapPeriod = 0;
    std::uint32_t previous = static_cast<std::uint32_t>(firstLog);
    for (std::size_t i = 0; i < samples.size() && wrapPeriod == 0; ++i) {
        if (samples[i].highestLog < previous) {
            wrapPeriod = static_cast<int>(i + 1);
        }
        previous = samples[i].highestLog;
    }

    const DaySample& first = samples.front();
    const DaySample& last = samples.back();
    const double firstDay = 1.0 / periodsPerDay;
    const double memoryRatio = static_cast<double>(last.memory) / static_cast<double>(first.memory);
    const bool memoryFlat = memoryRatio <= kMemoryTargetRatio;
    const bool threadsFlat = last.threads == first.threads;
    const bool linesEqual = lines == measuredTotal && broken == 0;
    // Requests that were not counted at all are no figure to judge.
    const bool requestsConstant = perEntry.front() > 0.0 && std::isfinite(worstDeviation) &&
                                  worstDeviation <= kRequestsTolerance;
    const bool wrapped = wrapPeriod != 0;
    std::printf(
        "  resident memory: day %g %ld kB, day %d %ld kB (%+.2f%%, flat within %.0f%%): %s\n",
        firstDay, first.memory, options.days, last.memory, 100.0 * (memoryRatio - 1.0),
        100.0 * (kMemoryTargetRatio - 1.0), memoryFlat ? "flat" : "NOT FLAT");
    std::printf("  threads: day %g %d, day %d %d: %s\n", firstDay, first.threads, options.days,
                last.threads, threadsFlat ? "flat" : "NOT FLAT");
    std::printf("  open descriptors: day %g %d, day %d %d\n", firstDay, first.descriptors,
                options.days, last.descriptors);
    std::printf(
        "  measurement file data lines %ld (%ld not ending in CR LF) in %d files, measured "
        "entries %ld: %s\n",
        lines, broken, files, measuredTotal, linesEqual ? "equal" : "NOT EQUAL");
    const auto figures = [](const std::vector<double>& values) {
        std::string text;
        for (double value : values) {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%s%.3f", text.empty() ? "" : ", ", value);
            text += figure;
        }
        return text;
    };
    std::printf(
        "  requests per entry fixed by the program in %zu windows of %ld entries: %s; widest "
        "%.2f%% off the first (within %.0f%%): %s\n",
        perEntry.size(),
        (requestSamples.back().measured - requestSamples.front().measured) /
            static_cast<long>(perEntry.size()),
        figures(perEntry).c_str(), 100.0 * worstDeviation, 100.0 * kRequestsTolerance,
        requestsConstant ? "constant" : "NOT CONSTANT");
    std::printf("  polls of the waits per entry, as fast as the replies come (not judged): %s\n",
                figures(pollsPerEntry).c_str());
    if (wrapped) {
        std::printf("  log numbering wrapped by day %g (first port at %u)\n",
                    static_cast<double>(wrapPeriod) / periodsPerDay, last.highestLog);
    } else {
        std::printf("  log numbering did NOT wrap (first port at %u)\n", last.highestLog);
    }
    const bool met = memoryFlat && threadsFlat && linesEqual && requestsConstant && wrapped;
    std::printf("%s\n", met ? "soak: all figures flat, equal and constant"
                            : "soak: a figure was not flat, equal or constant");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: soak_bench [--days N] [--measurement-time SECONDS] [--wrap-after ENTRIES]\n");
        return 2;
    }
    // The clock and the simulator read these; a run without them takes a
    // start before midnight on the last day of a month, a Sunday, at a scale
    // that fits 30 days into about 40 minutes.
    setenv("ORVANE_TIME_SCALE", "0.0009", 0);
    setenv("ORVANE_START_TIME", "2027-02-28 18:00:00", 0);
    return RunProgram("soak_bench",
                      [&options](const std::string& folder) { return Run(folder, options); });
}
