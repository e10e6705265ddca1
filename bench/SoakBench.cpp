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
// - resident memory and threads at the end of the first period by which
//   every input has measured two entries (the first period on a machine of
//   ours) and of the last, or, when the last period is the first such, from
//   when the time beyond the days got there to its end (flat: the memory
//   within 5%, the threads equal);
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
// - the polls of each of those waits per program second of the waiting
//   their thread slept before them, for every poll that a pause comes
//   before: at most what the pause allows (two a second for the LED and the
//   measurement time's 500 ms steps, ten for the settling's and the stop
//   watch's 100 ms), with room, so that a wait whose sleep was lost fails
//   the run;
// - whether the log numbering wrapped within the run (a run that a busy
//   machine kept behind goes on past its days until it has, within a
//   period's limit).
// Exits 1 when a figure is not flat, equal, constant or paused, 2 when the
// run itself fails.
//
// The requests are counted where they leave the program: the link wraps the
// SNMP library's send (see bench/CMakeLists.txt), and each measurement
// thread's requests since its previous entry are that entry's, taken when
// the entry goes to the files. So an entry's requests are all its own, and
// the entries in progress at a window's ends weigh nothing.
//
//   soak_bench [--days N] [--measurement-time SECONDS] [--wrap-after ENTRIES]
//              [--memory-shown]
//
// --wrap-after: the log entries each port takes before its numbering wraps
// (default 300, a few program hours into the run).
// --memory-shown: the resident memory is shown, not judged (a
// ThreadSanitizer build, whose own memory grows while it meets the cycles'
// code paths: 149 to 167 MB within the day beside stress-ng, flat from day
// 0.5).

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
#include <functional>
#include <limits>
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

// The waits that poll, each with the pause its loop sleeps before a poll.
// How many polls fit into a wait follows how fast the replies come back (at
// the soak's scale a round trip is longer than a pause), but the pauses are
// the program's own: so a poll's waiting is what its thread slept since its
// previous request (the link wraps the clock's sleeps, see
// bench/CMakeLists.txt), and a poll that a pause comes before has slept no
// less than the pause. Its polls per program second of waiting, one over
// that, are then at most one over the pause: a loaded machine only
// lengthens the sleeps, while a sleep gone from its loop leaves none, and
// however many waits pass, one such poll is enough. A wait whose time is up
// after its first poll's round trip (at the soak's scale the settling, as
// a rule) has no poll after a pause to show.
enum PollKind { kLedPoll, kSettlePoll, kStopWatchPoll, kLogStepPoll, kPollKinds };
struct PollWait {
    const char* name;
    double pauseSeconds;
    // Whether a pause comes before the wait's first poll too: the LED and
    // the stop watch pause first, the settling and the measurement time
    // poll first, after the work that came before them.
    bool pausedFirst;
    // Whether the last pause may be shorter: the measurement time's last
    // step lasts only what is left of it. Its first step is whole (the time
    // cannot be up before it), so the wait's second poll always follows a
    // whole pause; a later one counts once a further poll shows that the
    // pause before it was not the last.
    bool lastMayBeShort;
};
constexpr PollWait kPollWaits[kPollKinds] = {
    {"LED after the start", 0.5, true, false},
    {"settling", 0.1, false, false},
    {"stop event's watch", 0.1, true, false},
    {"measurement time's steps", 0.5, false, true},
};
// Room for the clock's reads; the machine's load cannot shorten a sleep.
constexpr double kPollRoom = 1.25;

// The polls of the cycle's waits, below the instrument's base OID: the
// first binding's object, whether the poll asks it alone or with others,
// and whether a pause comes before it (the stop watch reads the event at
// its cursor right after the highest number). Made once the instrument is
// detected, before the cycles start; until then every request counts as
// fixed (none of them is an entry's). Every entry of this run reconfigures
// its port, so the LED is read only in the wait after the monitoring start,
// and the measurement time's last step pauses before the download that may
// follow it.
struct PollObject {
    AsnObjectIdentifier oid;
    bool alone = false;
    PollKind kind = kLedPoll;
    bool paused = true;
};
std::vector<PollObject> pollObjectsMade;
std::atomic<const std::vector<PollObject>*> pollObjects{nullptr};

void SetPollObjects(const std::string& baseOid) {
    // The LED after the monitoring start; the settling's reading of the
    // DVB-T2 signal; the stop watch's read of the log's highest number and
    // of the event at its cursor; the log's whole info row at every step of
    // the measurement time.
    const struct {
        const char* column;
        bool alone;
        PollKind kind;
        bool paused;
    } polls[] = {{".3.1.2.5.1.20", true, kLedPoll, true},
                 {".3.2.1.6.1.19", true, kSettlePoll, true},
                 {".3.13.2.1", true, kStopWatchPoll, true},
                 {".3.13.3.1.5", true, kStopWatchPoll, false},
                 {".3.13.2.1", false, kLogStepPoll, true}};
    for (const auto& poll : polls) {
        PollObject made;
        made.alone = poll.alone;
        made.kind = poll.kind;
        made.paused = poll.paused;
        if (SnmpMgrStrToOid(baseOid, poll.column, made.oid)) {
            pollObjectsMade.push_back(made);
        }
    }
    pollObjects.store(&pollObjectsMade, std::memory_order_release);
}

// The poll object the request asks, or null for a request of its own.
const PollObject* PollOf(const netsnmp_pdu* pdu) {
    const std::vector<PollObject>* polls = pollObjects.load(std::memory_order_acquire);
    if (polls == nullptr || pdu == nullptr || pdu->command != SNMP_MSG_GET ||
        pdu->variables == nullptr) {
        return nullptr;
    }
    const netsnmp_variable_list& first = *pdu->variables;
    for (const PollObject& poll : *polls) {
        if (first.name_length > poll.oid.size() &&
            std::equal(poll.oid.begin(), poll.oid.end(), first.name,
                       [](std::uint32_t a, oid b) { return a == b; }) &&
            poll.alone == (first.next_variable == nullptr)) {
            return &poll;
        }
    }
    return nullptr;
}

// One wait's polls: their number, the number of the wait's runs (its polls
// one after the other, requests of their own between them aside), how many
// of them a pause came before, and the shortest real sleep before one of
// those.
struct PollTally {
    std::uint64_t polls = 0;
    std::uint64_t runs = 0;
    std::uint64_t paused = 0;
    double shortestSeconds = std::numeric_limits<double>::infinity();
};

// The requests the calling thread has sent, and the polls by wait.
thread_local std::uint64_t fixedSent = 0;
thread_local std::uint64_t pollsSent = 0;
thread_local PollTally pollsByWait[kPollKinds];
// The real seconds the thread has slept, and had slept at its previous
// request; the wait of its last poll, that poll's place in its run, and the
// sleep held back until a further poll shows that a whole pause came in it.
thread_local double sleptSeconds = 0.0;
thread_local double sleptBefore = 0.0;
thread_local int lastPollKind = -1;
thread_local int runPlace = 0;
thread_local double heldBackSeconds = -1.0;

void CountSleep(PollTally& counts, double seconds) {
    ++counts.paused;
    counts.shortestSeconds = std::min(counts.shortestSeconds, seconds);
}

void CountRequest(const netsnmp_pdu* pdu) {
    const double slept = sleptSeconds - sleptBefore;
    sleptBefore = sleptSeconds;
    const PollObject* poll = PollOf(pdu);
    if (poll == nullptr) {
        ++fixedSent;
        return;
    }
    ++pollsSent;
    const PollWait& wait = kPollWaits[poll->kind];
    PollTally& counts = pollsByWait[poll->kind];
    ++counts.polls;
    if (poll->kind != lastPollKind) {
        lastPollKind = poll->kind;
        ++counts.runs;
        runPlace = 0;
        heldBackSeconds = -1.0;
    }
    ++runPlace;
    if (!poll->paused || (runPlace == 1 && !wait.pausedFirst)) {
        return;
    }
    if (wait.lastMayBeShort && runPlace > 2) {
        if (heldBackSeconds >= 0.0) {
            CountSleep(counts, heldBackSeconds);
        }
        heldBackSeconds = slept;
        return;
    }
    CountSleep(counts, slept);
}

template <typename Call>
auto Slept(Call call) {
    const auto begin = Steady::now();
    const auto result = call();
    sleptSeconds += std::chrono::duration<double>(Steady::now() - begin).count();
    return result;
}

}  // namespace

// The calls as the link wraps them (--wrap): every request of the program's
// sessions goes out through the SNMP library's send, and every sleep of the
// program goes through its clock, as a wait on a wake signal or a plain
// sleep. The whole call counts: a thread woken early by a signal that does
// not end its wait sleeps on, and when the machine keeps it from the
// processor between the two, that is waiting too.
extern "C" {
int __real_snmp_sess_send(void* session, netsnmp_pdu* pdu);
bool __real__ZN10WakeSignal9WaitUntilEiRKSt8functionIFbvEE(WakeSignal* signal, int ms,
                                                           const std::function<bool()>& done);
void __real__Z5Sleepi(int ms);

int __wrap_snmp_sess_send(void* session, netsnmp_pdu* pdu) {
    CountRequest(pdu);
    return __real_snmp_sess_send(session, pdu);
}

// WakeSignal::WaitUntil(int, const std::function<bool()>&)
bool __wrap__ZN10WakeSignal9WaitUntilEiRKSt8functionIFbvEE(WakeSignal* signal, int ms,
                                                           const std::function<bool()>& done) {
    return Slept(
        [&] { return __real__ZN10WakeSignal9WaitUntilEiRKSt8functionIFbvEE(signal, ms, done); });
}

// Sleep(int)
void __wrap__Z5Sleepi(int ms) {
    Slept([&] {
        __real__Z5Sleepi(ms);
        return 0;
    });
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
// The entries every input has measured before its memory counts.
constexpr long kWarmEntriesPerInput = 2;

// The requests of the measured entries, taken as each entry goes to the
// files.
struct RequestSample {
    long measured = 0;
    std::uint64_t requests = 0;  // fixed per entry
    std::uint64_t polls = 0;
    PollTally waits[kPollKinds];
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
    thread_local PollTally waitsBefore[kPollKinds];
    std::lock_guard<std::mutex> guard(tallyMutex);
    ++tally.measured;
    tally.requests += fixedSent - fixedBefore;
    tally.polls += pollsSent - pollsBefore;
    fixedBefore = fixedSent;
    pollsBefore = pollsSent;
    for (int kind = 0; kind < kPollKinds; ++kind) {
        const PollTally& now = pollsByWait[kind];
        PollTally& before = waitsBefore[kind];
        PollTally& sum = tally.waits[kind];
        sum.polls += now.polls - before.polls;
        sum.runs += now.runs - before.runs;
        sum.paused += now.paused - before.paused;
        sum.shortestSeconds = std::min(sum.shortestSeconds, now.shortestSeconds);
        before = now;
        // The shortest waiting counts from one entry to the next, so that
        // the waits cut short by the end of the cycles stay out of it.
        pollsByWait[kind].shortestSeconds = std::numeric_limits<double>::infinity();
    }
}

// The most polls a program second of waiting held in a wait: one over the
// shortest waiting before a poll that a pause came before, at the run's
// scale. 0 when no such poll came.
double MostPollsPerWaitingSecond(const PollTally& waits, double scale) {
    if (waits.paused == 0) {
        return 0.0;
    }
    const double shortest = waits.shortestSeconds / scale;
    return shortest > 0.0 ? 1.0 / shortest : std::numeric_limits<double>::infinity();
}

double PollsPerWaitingSecondAllowed(int kind) {
    return kPollRoom / kPollWaits[kind].pauseSeconds;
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
    // The entries of the input that has measured the fewest.
    long fewest = 0;
    std::uint64_t requests = 0;
    std::uint32_t highestLog = 0;
};

struct Options {
    int days = 30;
    int measurementSeconds = 10;
    long wrapAfter = 300;
    // The memory shown, not judged.
    bool memoryShown = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto shown = std::find(arguments.begin(), arguments.end(), "--memory-shown");
    if (shown != arguments.end()) {
        options.memoryShown = true;
        arguments.erase(shown);
    }
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        char* end = nullptr;
        const char* text = arguments[i + 1].c_str();
        const double value = std::strtod(text, &end);
        if (end == text || *end != '\0' || !(value > 0) || value > 1e6) {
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
    return arguments.size() % 2 == 0 && options.days >= 1 && options.measurementSeconds >= 1 &&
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
        sample.fewest = FewestMeasuredOfAnInput();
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
    int wrapPeriod = 0;
    std::uint32_t latestLog = static_cast<std::uint32_t>(firstLog);
    for (std::size_t i = 0; i < samples.size() && wrapPeriod == 0; ++i) {
        if (samples[i].highestLog < latestLog) {
            wrapPeriod = static_cast<int>(i + 1);
        }
        latestLog = samples[i].highestLog;
    }
    // A busy machine measures fewer entries in the run's program time: the
    // cycles go on until the windows have their entries and the first port's
    // log numbering has wrapped (its entries come with the measurements),
    // within a period's limit. The log's info row is read twice a second.
    bool wrappedLate = false;
    auto nextLogRead = Steady::now();
    const auto logWrapped = [&] {
        if (wrapPeriod != 0 || wrappedLate || Steady::now() < nextLogRead) {
            return wrapPeriod != 0 || wrappedLate;
        }
        nextLogRead = Steady::now() + std::chrono::milliseconds(500);
        std::uint32_t highest = 0;
        if (HighestLogNumber(highest)) {
            wrappedLate = highest < latestLog;
            latestLog = highest;
        }
        return wrappedLate;
    };
    // The memory and the threads count from the first period by which every
    // input has measured two entries: the first entry of an input meets its
    // port's first reads (the whole event log among them) and the code paths
    // that a sanitizer build pays for once, and a busy machine may not have
    // measured one entry of every input by the end of the first period. When
    // no period got that far, they count from the moment the cycles did in
    // the time beyond, to the end of it.
    std::size_t reference = 0;
    while (reference < samples.size() && samples[reference].fewest < kWarmEntriesPerInput) {
        ++reference;
    }
    const bool warmLate = reference + 1 >= samples.size();
    DaySample warm;
    const auto warmSeen = [&] {
        if (!warmLate || warm.memory != 0) {
            return true;
        }
        if (FewestMeasuredOfAnInput() < kWarmEntriesPerInput) {
            return false;
        }
        warm.memory = ResidentKilobytes();
        warm.threads = CountEntries("/proc/self/task");
        warm.descriptors = CountEntries("/proc/self/fd");
        return true;
    };
    const auto extraDeadline = Steady::now() + std::chrono::duration<double>(periodLimitSeconds);
    while ((!warmSeen() || !windowsFilled() || !logWrapped()) && Steady::now() < extraDeadline) {
        sampleRequests(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DaySample end = samples.back();
    if (warmLate) {
        end.memory = ResidentKilobytes();
        end.threads = CountEntries("/proc/self/task");
        end.descriptors = CountEntries("/proc/self/fd");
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
    // The stop waits the session's limit, a moment at this time scale; the
    // threads end soon after.
    StopMeasurement();
    WaitForMeasureThreadsEnded(-1);
    const long measuredTotal = measured;
    int files = 0;
    long broken = 0;
    const long lines = MeasurementFileLines(folder, files, broken);

    double worstDeviation = 0.0;
    for (double figure : perEntry) {
        worstDeviation = std::max(worstDeviation, std::fabs(figure / perEntry.front() - 1.0));
    }
    const DaySample& first = warmLate ? warm : samples[reference];
    const DaySample& last = warmLate ? end : samples.back();
    const double firstDay = static_cast<double>(reference + 1) / periodsPerDay;
    char firstWhen[48];
    char lastWhen[48];
    if (warmLate) {
        std::snprintf(firstWhen, sizeof firstWhen, "past day %d, at %ld entries an input",
                      options.days, kWarmEntriesPerInput);
        std::snprintf(lastWhen, sizeof lastWhen, "at the end");
    } else {
        std::snprintf(firstWhen, sizeof firstWhen, "day %g", firstDay);
        std::snprintf(lastWhen, sizeof lastWhen, "day %d", options.days);
    }
    const double memoryRatio = static_cast<double>(last.memory) / static_cast<double>(first.memory);
    const bool memoryFlat = memoryRatio <= kMemoryTargetRatio || options.memoryShown;
    const bool threadsFlat = last.threads == first.threads;
    const bool linesEqual = lines == measuredTotal && broken == 0;
    // Requests that were not counted at all are no figure to judge.
    const bool requestsConstant = perEntry.front() > 0.0 && std::isfinite(worstDeviation) &&
                                  worstDeviation <= kRequestsTolerance;
    const bool wrapped = wrapPeriod != 0 || wrappedLate;
    std::printf("  resident memory: %s %ld kB, %s %ld kB (%+.2f%%, flat within %.0f%%): %s\n",
                firstWhen, first.memory, lastWhen, last.memory, 100.0 * (memoryRatio - 1.0),
                100.0 * (kMemoryTargetRatio - 1.0),
                options.memoryShown                 ? "not judged"
                : memoryRatio <= kMemoryTargetRatio ? "flat"
                                                    : "NOT FLAT");
    std::printf("  threads: %s %d, %s %d: %s\n", firstWhen, first.threads, lastWhen, last.threads,
                threadsFlat ? "flat" : "NOT FLAT");
    std::printf("  open descriptors: %s %d, %s %d\n", firstWhen, first.descriptors, lastWhen,
                last.descriptors);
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
    // The waits' polls against their pauses, over every entry measured.
    bool pollsPaused = true;
    std::printf(
        "  polls per program second of the waiting their thread slept before them, the most "
        "of any poll after a pause:\n");
    const RequestSample all = Tally();
    for (int kind = 0; kind < kPollKinds; ++kind) {
        const PollTally& waits = all.waits[kind];
        const double most = MostPollsPerWaitingSecond(waits, scale);
        const double allowed = PollsPerWaitingSecondAllowed(kind);
        const bool paused = most <= allowed;
        pollsPaused = pollsPaused && paused;
        std::printf(
            "    %-25s %8.2f (at most %.2f; %llu polls, %llu after a pause, in %llu "
            "waits): %s\n",
            kPollWaits[kind].name, most, allowed, static_cast<unsigned long long>(waits.polls),
            static_cast<unsigned long long>(waits.paused),
            static_cast<unsigned long long>(waits.runs), paused ? "paused" : "NOT PAUSED");
    }
    if (wrapPeriod != 0) {
        std::printf("  log numbering wrapped by day %g (first port at %u)\n",
                    static_cast<double>(wrapPeriod) / periodsPerDay, last.highestLog);
    } else if (wrappedLate) {
        std::printf(
            "  log numbering wrapped after day %d, in the time the busy machine took "
            "beyond it (first port at %u)\n",
            options.days, latestLog);
    } else {
        std::printf("  log numbering did NOT wrap (first port at %u)\n", latestLog);
    }
    const bool met =
        memoryFlat && threadsFlat && linesEqual && requestsConstant && pollsPaused && wrapped;
    std::printf("%s\n", met ? "soak: all figures flat, equal, constant and paused"
                            : "soak: a figure was not flat, equal, constant or paused");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: soak_bench [--days N] [--measurement-time SECONDS] [--wrap-after ENTRIES] "
            "[--memory-shown]\n");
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
