// Reads the same values from the simulated instrument on loopback (a)
// through the binding layer and (b) with plain Net-SNMP synchronous GETs of
// the same batches, and compares the two: the rate of reads, and the CPU
// time per read. Two workloads: 40 measured values, and the reads the port
// operations send most: one measurement row of each standard (DVB-T with
// the W61 option, DVB-S/S2, cable, IP, DVB-T2) and a log download of 50
// entries, one GET of eight columns each, attached through the catalogue's
// accessors as the readers attach them.
//
// Targets: the binding layer keeps at least 95% of the plain rate, and its
// CPU time per read stays within 110% of the plain one. The program exits
// with 1 when a target is missed (2 when a read failed), so a figure it
// prints has passed or is marked as missed.
//
// How it measures, so that a loaded, shared machine gives repeatable figures:
// the two sides take turns in rounds (ABBA order), each round a fixed number
// of reads per side lasting about a quarter of a second, and each round
// gives its own two ratios; the figures are the medians over the rounds.
// Load that comes and goes then weighs on both sides of a round alike, and a
// round disturbed by a burst of other work moves the median little. CPU time
// is this thread's own (CLOCK_THREAD_CPUTIME_ID), user and system: the
// simulator, a separate process, is not in it, and the library's system
// calls, which both sides make alike, are.
//
//   snmp_bindings_bench [--rounds N] [--reads N] [--workload values|ports]
//
// --reads fixes the reads per side and round instead of calibrating them,
// and --workload runs one of the two, e.g. for a profile of each side under
// valgrind --tool=callgrind --toggle-collect='*BindingSide::ReadAll*'.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "FigureText.h"
#include "QvxSim.h"
#include "qvx.h"
#include "qvxMib.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

namespace {

using benchfigures::FigureText;
using benchfigures::Verdict;

const std::string BASE = QVX_BASE_OID;
constexpr int VALUES = 40;
constexpr int LOG_ENTRIES = 50;
constexpr double RATE_TARGET = 0.95;
constexpr double CPU_TARGET = 1.10;

// ---- Workloads ----

// One binding of a read: its OID below the base, its kind, and how the
// binding layer attaches it (the catalogue object and index, or the suffix
// directly).
struct Binding {
    std::string suffix;
    ValueKind kind = KIND_INT32;
    const MibObject* object = nullptr;
    MibIndex index;
};

// One read: the bindings that the caller puts into one list.
using Read = std::vector<Binding>;
using Workload = std::vector<Read>;

// Measurement columns of four ports of one analyzer: 24 sub-identifiers each.
std::string ValueSuffix(int n) {
    return ".3.2.1.1.1." + std::to_string(n % 10 + 7) + ".2.0.0.1.2.10." +
           std::to_string(n / 10 + 1);
}

Workload MeasuredValues() {
    Read read;
    for (int n = 0; n < VALUES; ++n) {
        read.push_back(Binding{ValueSuffix(n), KIND_MF, nullptr, {}});
    }
    return {read};
}

const MibObject* CatalogueObject(const std::string& suffix) {
    for (const MibObject& object : qvx_MibCatalogue()) {
        if (object.suffix == suffix && object.read == MIB_READ_GET && object.attach != nullptr) {
            return &object;
        }
    }
    std::fprintf(stderr, "no GET object %s in the catalogue\n", suffix.c_str());
    std::exit(2);
}

// Analyzer 1 of the port scenario: MAC 02:00:00:00:00:01.
constexpr MacAddress MAC = {2, 0, 0, 0, 0, 1};

Read Row(const char* table, std::initializer_list<int> columns, int port, int row = 1,
         std::uint32_t sequence = 0) {
    Read read;
    for (const int column : columns) {
        Binding binding;
        binding.object = CatalogueObject(std::string(table) + "." + std::to_string(column));
        binding.index.mac = MAC;
        binding.index.port = port;
        binding.index.row = row;
        binding.index.sequenceNumber = sequence;
        binding.kind = *binding.object->kind;
        binding.suffix = qvx_MibObjectSuffix(*binding.object, binding.index);
        read.push_back(binding);
    }
    return read;
}

Workload PortReads() {
    Workload reads;
    reads.push_back(
        Row(".3.2.1.1.1",
            {7, 10, 14, 12, 15, 17, 18, 19, 20, 21, 22, 23, 34, 33, 35, 36, 37, 28, 31, 25}, 1));
    reads.push_back(Row(".3.2.1.2.1", {7, 11, 14, 17, 33, 31, 23, 25, 26, 27, 29}, 2));
    reads.push_back(Row(".3.2.1.3.1", {7, 12, 16, 14, 18, 8, 9}, 3));
    reads.push_back(Row(".3.2.1.5.1", {2, 3, 4, 5, 6, 7, 8, 10}, 1, 1));
    reads.push_back(
        Row(".3.2.1.6.1",
            {7, 10, 15, 17, 57, 56, 45, 47, 70, 76, 78, 79, 80, 77, 12, 29, 19, 14, 22, 25}, 4));
    for (std::uint32_t sequence = 1; sequence <= LOG_ENTRIES; ++sequence) {
        reads.push_back(Row(".3.13.3.1", {2, 3, 4, 5, 6, 7, 8, 9}, 1, 1, sequence));
    }
    return reads;
}

std::string Scenario() {
    nlohmann::json objects = nlohmann::json::array();
    for (int n = 0; n < VALUES; ++n) {
        objects.push_back({{"oid", BASE + ValueSuffix(n)},
                           {"type", "OCTET STRING"},
                           {"value", "-45." + std::to_string(n) + " dBm"}});
    }
    return nlohmann::json{{"objects", objects}}.dump();
}

std::string PortScenario() {
    nlohmann::json entries = nlohmann::json::array();
    for (int n = 0; n < LOG_ENTRIES; ++n) {
        entries.push_back({{"event", 600 + n}});
    }
    return nlohmann::json{
        {"analyzers",
         {{{"ports",
            {{{"capability", {"DVBT", "IP"}}, {"w61", true}, {"log", {{"entries", entries}}}},
             {{"capability", {"DVBS"}}},
             {{"capability", {"DVBC"}}},
             {{"capability", {"DVBT2"}}}}},
           {"ipPresets", {{{"row", 1}}}}}}}}
        .dump();
}

// ---- The two sides ----

// Where the binding layer puts the values: one destination of its kind's
// type per binding of a read, as the readers' result records have them.
struct Destinations {
    std::vector<MeasureFloat> floats;
    std::vector<std::int32_t> ints;
    std::vector<std::uint32_t> unsigneds;
    std::vector<std::string> texts;
    std::vector<DateAndTime> times;
};

class BindingSide {
  public:
    BindingSide(const std::string& address, const Workload& workload) : workload_(workload) {
        QVX_NewSession(address, "public", 5000, 0, session_);
        std::size_t most = 0;
        for (const Read& read : workload) {
            most = std::max(most, read.size());
        }
        d_.floats.resize(most);
        d_.ints.resize(most);
        d_.unsigneds.resize(most);
        d_.texts.resize(most);
        d_.times.resize(most);
        for (const Read& read : workload) {
            std::vector<BindingDestination>& slots = destinations_.emplace_back();
            for (std::size_t n = 0; n < read.size(); ++n) {
                slots.push_back(DestinationFor(read[n].kind, n));
            }
        }
    }
    ~BindingSide() {
        if (session_ != 0) {
            QVX_CloseSession(session_);
        }
    }
    BindingSide(const BindingSide&) = delete;
    BindingSide& operator=(const BindingSide&) = delete;

    bool Open() const { return session_ != 0; }

    // The whole workload once, the way the readers send it. Not inlined, so
    // that a profiler can single out each side.
    [[gnu::noinline]] bool ReadAll() {
        for (std::size_t r = 0; r < workload_.size(); ++r) {
            const Read& read = workload_[r];
            BindingList list;
            for (std::size_t n = 0; n < read.size(); ++n) {
                const Binding& binding = read[n];
                const FunctionStatus attached =
                    binding.object != nullptr
                        ? binding.object->attach(list, BASE, binding.index, destinations_[r][n])
                        : qvx_AttachGetBinding(list, BASE, binding.suffix, binding.kind,
                                               destinations_[r][n]);
                if (attached.code < 0) {
                    return false;
                }
            }
            if (qvx_GetAllBindings(session_, std::move(list)).code != STATUS_SUCCESS) {
                return false;
            }
        }
        return true;
    }

    const Destinations& Values() const { return d_; }

  private:
    BindingDestination DestinationFor(ValueKind kind, std::size_t n) {
        switch (kind) {
            case KIND_MF:
                return &d_.floats[n];
            case KIND_INT32:
                return &d_.ints[n];
            case KIND_UINT32:
                return &d_.unsigneds[n];
            case KIND_TEXT:
                return &d_.texts[n];
            case KIND_DAT:
                return &d_.times[n];
            default:
                std::fprintf(stderr, "no destination for kind %d\n", kind);
                std::exit(2);
        }
    }

    const Workload& workload_;
    SnmpSession session_ = 0;
    Destinations d_;
    std::vector<std::vector<BindingDestination>> destinations_;
};

// The batches the binding layer makes of each read, parsed once and sent as
// they are.
class PlainSide {
  public:
    PlainSide(const std::string& address, const Workload& workload) {
        for (const Read& read : workload) {
            std::int32_t sum = BATCH_SIZE_LIMIT;
            for (const Binding& binding : read) {
                AsnObjectIdentifier name;
                SnmpMgrStrToOid(BASE + binding.suffix, name);
                const auto size = static_cast<std::int32_t>(name.size()) + KindSize(binding.kind);
                if (sum + size >= BATCH_SIZE_LIMIT) {
                    batches_.emplace_back();
                    sum = 0;
                }
                sum += size;
                batches_.back().emplace_back(name.begin(), name.end());
            }
        }
        peer_ = "udp:" + address + ":161";
        netsnmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_1;
        settings.peername = peer_.data();
        settings.community = reinterpret_cast<u_char*>(community_.data());
        settings.community_len = community_.size();
        settings.timeout = 5000L * 1000L;
        settings.retries = 0;
        session_ = snmp_sess_open(&settings);
    }
    ~PlainSide() {
        if (session_ != nullptr) {
            snmp_sess_close(session_);
        }
    }
    PlainSide(const PlainSide&) = delete;
    PlainSide& operator=(const PlainSide&) = delete;

    bool Open() const { return session_ != nullptr; }
    std::size_t Requests() const { return batches_.size(); }

    [[gnu::noinline]] bool ReadAll() {
        for (const auto& batch : batches_) {
            netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
            for (const std::vector<oid>& name : batch) {
                snmp_add_null_var(request, name.data(), name.size());
            }
            netsnmp_pdu* reply = nullptr;
            const int status = snmp_sess_synch_response(session_, request, &reply);
            const bool good = status == STAT_SUCCESS && reply != nullptr && reply->errstat == 0;
            if (reply != nullptr) {
                snmp_free_pdu(reply);
            }
            if (!good) {
                return false;
            }
        }
        return true;
    }

  private:
    // The sizes the batching counts for each kind.
    static std::int32_t KindSize(ValueKind kind) {
        switch (kind) {
            case KIND_TEXT:
                return 256;
            case KIND_DAT:
                return 11;
            case KIND_MF:
            case KIND_FP:
                return 64;
            default:
                return 4;
        }
    }

    std::vector<std::vector<std::vector<oid>>> batches_;
    std::string peer_;
    std::string community_ = "public";
    void* session_ = nullptr;
};

// ---- Measuring ----

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Cost {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of this thread
};

// One read of the side, its cost added to cost.
template <typename Side>
bool MeasureOne(Side& side, Cost& cost) {
    const double wall = WallSeconds();
    const double cpu = ThreadCpuSeconds();
    const bool read = side.ReadAll();
    cost.cpu += ThreadCpuSeconds() - cpu;
    cost.wall += WallSeconds() - wall;
    return read;
}

// A round: the sides take turns read by read (ABBA), so that whatever else
// the machine does at a moment weighs on both alike.
bool MeasureRound(BindingSide& bindings, PlainSide& plain, int reads, Cost& b, Cost& p) {
    for (int n = 0; n < reads; ++n) {
        const bool read = n % 2 == 0 ? MeasureOne(bindings, b) && MeasureOne(plain, p)
                                     : MeasureOne(plain, p) && MeasureOne(bindings, b);
        if (!read) {
            return false;
        }
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Options {
    int rounds = 15;
    int reads = 0;  // 0: calibrated to about ROUND_SECONDS per side
    bool values = true;
    bool ports = true;
};
constexpr double ROUND_SECONDS = 0.25;

struct Outcome {
    bool ran = false;
    bool met = false;
};

// The OIDs of each request the simulator received for one read of the side.
template <typename Side>
std::vector<std::vector<std::string>> RequestsOf(QvxSim& sim, Side& side) {
    sim.ClearLog();
    std::vector<std::vector<std::string>> requests;
    if (side.ReadAll()) {
        for (const QvxSimRequest& request : sim.RequestLog()) {
            requests.push_back(request.oids);
        }
    }
    sim.ClearLog();
    return requests;
}

// Runs both sides in rounds and prints the medians of the two ratios.
Outcome Compare(const char* what, QvxSim& sim, const Workload& workload, const Options& options) {
    BindingSide bindings(sim.Address(), workload);
    PlainSide plain(sim.Address(), workload);
    if (!bindings.Open() || !plain.Open()) {
        std::fprintf(stderr, "%s: no session\n", what);
        return {};
    }
    // Both sides must send the very same requests, or the ratios compare
    // nothing.
    const auto sent = RequestsOf(sim, bindings);
    if (sent.size() != plain.Requests() || sent != RequestsOf(sim, plain)) {
        std::fprintf(stderr, "%s: the two sides sent different requests\n", what);
        return {};
    }
    // Warm both up (caches, the simulator's first replies) and size the rounds.
    int reads = options.reads;
    Cost warmBindings;
    Cost warmPlain;
    if (!MeasureRound(bindings, plain, 4, warmBindings, warmPlain)) {
        std::fprintf(stderr, "%s: a read failed\n", what);
        return {};
    }
    if (reads <= 0) {
        reads = std::clamp(static_cast<int>(ROUND_SECONDS * 4 / std::max(warmPlain.wall, 1e-6)), 5,
                           20000);
    }
    std::vector<double> rateRatios;
    std::vector<double> cpuRatios;
    std::vector<double> bindingRates;
    std::vector<double> plainRates;
    std::vector<double> bindingCpus;
    std::vector<double> plainCpus;
    for (int round = 0; round < options.rounds; ++round) {
        Cost b;
        Cost p;
        if (!MeasureRound(bindings, plain, reads, b, p)) {
            std::fprintf(stderr, "%s: a read failed in round %d\n", what, round + 1);
            return {};
        }
        rateRatios.push_back(p.wall / b.wall);
        cpuRatios.push_back(b.cpu / p.cpu);
        bindingRates.push_back(reads / b.wall);
        plainRates.push_back(reads / p.wall);
        bindingCpus.push_back(b.cpu / reads);
        plainCpus.push_back(p.cpu / reads);
    }
    const double rate = Median(rateRatios);
    const double cpu = Median(cpuRatios);
    const auto [rateLow, rateHigh] = std::minmax_element(rateRatios.begin(), rateRatios.end());
    const auto [cpuLow, cpuHigh] = std::minmax_element(cpuRatios.begin(), cpuRatios.end());
    const bool rateMet = rate >= RATE_TARGET;
    const bool cpuMet = cpu <= CPU_TARGET;
    std::printf("%s: %d rounds of %d reads per side, %zu requests per read\n", what, options.rounds,
                reads, plain.Requests());
    std::printf("  reads per second: binding layer %.1f, plain Net-SNMP %.1f\n",
                Median(bindingRates), Median(plainRates));
    std::printf(
        "  rate, binding layer / plain Net-SNMP: %s%% (rounds %.1f%% to %.1f%%; target "
        "at least %.0f%%: %s)\n",
        FigureText(100 * rate, 100 * RATE_TARGET, 1).c_str(), 100 * *rateLow, 100 * *rateHigh,
        100 * RATE_TARGET, Verdict(rateMet));
    std::printf("  CPU per read: binding layer %.1f us, plain Net-SNMP %.1f us\n",
                1e6 * Median(bindingCpus), 1e6 * Median(plainCpus));
    std::printf(
        "  CPU per read, binding layer / plain Net-SNMP: %s%% (rounds %.1f%% to %.1f%%; "
        "target at most %.0f%%: %s)\n",
        FigureText(100 * cpu, 100 * CPU_TARGET, 1).c_str(), 100 * *cpuLow, 100 * *cpuHigh,
        100 * CPU_TARGET, Verdict(cpuMet));
    std::fflush(stdout);
    return {true, rateMet && cpuMet};
}

// The binding layer's reads must also have decoded what the simulator holds;
// a faster layer that decodes wrongly is no result.
bool DecodedMeasuredValues(const std::string& address) {
    const Workload workload = MeasuredValues();
    BindingSide side(address, workload);
    if (!side.Open() || !side.ReadAll()) {
        return false;
    }
    for (int n = 0; n < VALUES; ++n) {
        const MeasureFloat& value = side.Values().floats[n];
        const double expected = std::strtod(("-45." + std::to_string(n)).c_str(), nullptr);
        if (value.valid != 1 || value.value != expected) {
            std::fprintf(stderr, "value %d decoded as %g, expected %g\n", n, value.value, expected);
            return false;
        }
    }
    return true;
}

bool DecodedLogEntry(const std::string& address) {
    const Workload workload = PortReads();
    BindingSide side(address, workload);
    if (!side.Open() || !side.ReadAll()) {
        return false;
    }
    // The last read is the last entry: its event is in the fourth column.
    const std::int32_t event = side.Values().ints[3];
    if (event != 600 + LOG_ENTRIES - 1) {
        std::fprintf(stderr, "the last log entry's event decoded as %d\n", event);
        return false;
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--workload" && i + 1 < argc) {
            const std::string_view workload = argv[++i];
            options.values = workload == "values";
            options.ports = workload == "ports";
            if (!options.values && !options.ports) {
                return false;
            }
            continue;
        }
        int* target = arg == "--rounds"  ? &options.rounds
                      : arg == "--reads" ? &options.reads
                                         : nullptr;
        if (target == nullptr || i + 1 >= argc) {
            return false;
        }
        *target = std::atoi(argv[++i]);
    }
    return options.rounds >= 1 && options.reads >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--rounds N] [--reads N] [--workload values|ports]\n",
                     argv[0]);
        return 2;
    }
    QvxSim sim(Scenario());
    QvxSim ports(PortScenario());
    // The binding layer starts the library; the plain sessions use it as started.
    SnmpSession first = 0;
    QVX_NewSession(sim.Address(), "public", 5000, 0, first);
    QVX_CloseSession(first);
    if ((options.values && !DecodedMeasuredValues(sim.Address())) ||
        (options.ports && !DecodedLogEntry(ports.Address()))) {
        std::fprintf(stderr, "the binding layer did not read the simulator's values\n");
        return 2;
    }

    const Outcome skipped{true, true};
    const Outcome values =
        options.values ? Compare("reads of 40 measured values", sim, MeasuredValues(), options)
                       : skipped;
    const Outcome portReads = options.ports
                                  ? Compare("port reads (5 measurement rows, 50 log entries)",
                                            ports, PortReads(), options)
                                  : skipped;
    if (!values.ran || !portReads.ran) {
        return 2;
    }
    if (!values.met || !portReads.met) {
        std::fprintf(stderr, "a target was missed\n");
        return 1;
    }
    return 0;
}
