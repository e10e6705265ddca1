// Reads the same values from the simulated instrument on loopback (a)
// through the binding layer and (b) with plain Net-SNMP synchronous GETs of
// the same batches, and prints both rates and their ratio, and the CPU time
// per read of each. Two workloads: 40 measured values, and the reads the
// port operations send most: one measurement row of each standard (DVB-T
// with the W61 option, DVB-S/S2, cable, IP, DVB-T2) and a log download of
// 50 entries, one GET of eight columns each. The binding layer should keep
// at least 95% of the plain rate and stay within 10% of its CPU time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QvxSim.h"
#include "qvx.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

namespace {

const std::string BASE = ".1.3.6.1.4.1.4917.127.1.1.157";
constexpr int VALUES = 40;

// Measurement columns of four ports of one analyzer: 24 sub-identifiers each.
std::string ValueSuffix(int n) {
    return ".3.2.1.1.1." + std::to_string(n % 10 + 7) + ".2.0.0.1.2.10." +
           std::to_string(n / 10 + 1);
}

// One read: the suffixes below the base and the kind each value decodes as.
struct Read {
    std::vector<std::pair<std::string, ValueKind>> values;
};
using Workload = std::vector<Read>;

Workload MeasuredValues() {
    Read read;
    for (int n = 0; n < VALUES; ++n) {
        read.values.emplace_back(ValueSuffix(n), KIND_MF);
    }
    return {read};
}

// Analyzer 1 of the scenario below: MAC 02:00:00:00:00:01, port p, IP row 1.
std::string Index(int port) {
    return ".2.0.0.0.0.1." + std::to_string(port);
}

constexpr int LOG_ENTRIES = 50;

Workload PortReads() {
    const auto row = [](const char* table, std::initializer_list<std::pair<int, ValueKind>> cols,
                        int port) {
        Read read;
        for (const auto& [column, kind] : cols) {
            read.values.emplace_back(
                std::string(table) + "." + std::to_string(column) + Index(port), kind);
        }
        return read;
    };
    constexpr ValueKind MF = KIND_MF;
    constexpr ValueKind I = KIND_INT32;
    constexpr ValueKind U = KIND_UINT32;
    Workload reads;
    reads.push_back(row(".3.2.1.1.1",
                        {{7, MF}, {10, MF}, {14, MF}, {12, MF}, {15, I}, {17, I}, {18, I},
                         {19, I}, {20, I},  {21, I},  {22, I},  {23, U}, {34, I}, {33, I},
                         {35, I}, {36, I},  {37, I},  {28, I},  {31, I}, {25, MF}},
                        1));
    reads.push_back(row(".3.2.1.2.1",
                        {{7, MF},
                         {11, MF},
                         {14, MF},
                         {17, MF},
                         {33, MF},
                         {31, MF},
                         {23, MF},
                         {25, I},
                         {26, I},
                         {27, I},
                         {29, I}},
                        2));
    reads.push_back(
        row(".3.2.1.3.1", {{7, MF}, {12, MF}, {16, MF}, {14, MF}, {18, I}, {8, MF}, {9, MF}}, 3));
    reads.push_back(
        row(".3.2.1.5.1", {{2, U}, {3, U}, {4, U}, {5, U}, {6, U}, {7, U}, {8, U}, {10, U}}, 1));
    reads.push_back(row(".3.2.1.6.1",
                        {{7, MF},  {10, MF}, {15, I},  {17, I}, {57, U}, {56, U}, {45, I},
                         {47, I},  {70, U},  {76, U},  {78, I}, {79, I}, {80, I}, {77, I},
                         {12, MF}, {29, I},  {19, MF}, {14, I}, {22, I}, {25, I}},
                        4));
    for (int sequence = 1; sequence <= LOG_ENTRIES; ++sequence) {
        Read read;
        const ValueKind kinds[] = {KIND_DAT, I, I, I, KIND_TEXT, I, U, U};
        for (int column = 2; column <= 9; ++column) {
            read.values.emplace_back(
                ".3.13.3.1." + std::to_string(column) + Index(1) + "." + std::to_string(sequence),
                kinds[column - 2]);
        }
        reads.push_back(read);
    }
    return reads;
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

// One destination of each kind per value, as the readers have them.
struct Destinations {
    std::vector<MeasureFloat> floats;
    std::vector<std::int32_t> ints;
    std::vector<std::uint32_t> unsigneds;
    std::vector<std::string> texts;
    std::vector<DateAndTime> times;
};

std::string Scenario() {
    nlohmann::json objects = nlohmann::json::array();
    for (int n = 0; n < VALUES; ++n) {
        objects.push_back({{"oid", BASE + ValueSuffix(n)},
                           {"type", "OCTET STRING"},
                           {"value", "-45." + std::to_string(n) + " dBm"}});
    }
    return nlohmann::json{{"objects", objects}}.dump();
}

void ThroughBindings(benchmark::State& state, const std::string& address,
                     const Workload& workload) {
    SnmpSession session = 0;
    if (QVX_NewSession(address, "public", 5000, 0, session).code != STATUS_SUCCESS) {
        state.SkipWithError("no session");
        return;
    }
    std::size_t most = 0;
    for (const Read& read : workload) {
        most = std::max(most, read.values.size());
    }
    Destinations d;
    d.floats.resize(most);
    d.ints.resize(most);
    d.unsigneds.resize(most);
    d.texts.resize(most);
    d.times.resize(most);
    for (auto _ : state) {
        for (const Read& read : workload) {
            BindingList list;
            for (std::size_t n = 0; n < read.values.size(); ++n) {
                const auto& [suffix, kind] = read.values[n];
                BindingDestination destination;
                switch (kind) {
                    case KIND_MF:
                        destination = &d.floats[n];
                        break;
                    case KIND_INT32:
                        destination = &d.ints[n];
                        break;
                    case KIND_UINT32:
                        destination = &d.unsigneds[n];
                        break;
                    case KIND_TEXT:
                        destination = &d.texts[n];
                        break;
                    default:
                        destination = &d.times[n];
                        break;
                }
                qvx_AttachGetBinding(list, BASE, suffix, kind, destination);
            }
            if (qvx_GetAllBindings(session, std::move(list)).code != STATUS_SUCCESS) {
                state.SkipWithError("read failed");
                break;
            }
        }
        benchmark::DoNotOptimize(d.floats.data());
    }
    state.SetItemsProcessed(state.iterations());
    QVX_CloseSession(session);
}

// The batches the binding layer makes of the 40 values, sent as they are.
void PlainNetSnmp(benchmark::State& state, const std::string& address, const Workload& workload) {
    std::vector<std::vector<std::vector<oid>>> batches;
    for (const Read& read : workload) {
        std::int32_t sum = BATCH_SIZE_LIMIT;
        for (const auto& [suffix, kind] : read.values) {
            AsnObjectIdentifier name;
            SnmpMgrStrToOid(BASE + suffix, name);
            const auto size = static_cast<std::int32_t>(name.size()) + (kind == KIND_MF ? 64 : 4);
            if (sum + size >= BATCH_SIZE_LIMIT) {
                batches.emplace_back();
                sum = 0;
            }
            sum += size;
            batches.back().emplace_back(name.begin(), name.end());
        }
    }
    std::string peer = "udp:" + address + ":161";
    std::string community = "public";
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    settings.peername = peer.data();
    settings.community = reinterpret_cast<u_char*>(community.data());
    settings.community_len = community.size();
    settings.timeout = 5000L * 1000L;
    settings.retries = 0;
    void* session = snmp_sess_open(&settings);
    if (session == nullptr) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        for (const auto& batch : batches) {
            netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
            for (const std::vector<oid>& name : batch) {
                snmp_add_null_var(request, name.data(), name.size());
            }
            netsnmp_pdu* reply = nullptr;
            const int status = snmp_sess_synch_response(session, request, &reply);
            const bool good = status == STAT_SUCCESS && reply != nullptr && reply->errstat == 0;
            if (reply != nullptr) {
                snmp_free_pdu(reply);
            }
            if (!good) {
                state.SkipWithError("read failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
    snmp_sess_close(session);
}

// Keeps each benchmark's rate, the mean over its repetitions, for the ratio
// at the end.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto found = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && found != run.counters.end() &&
                run.iterations > 0) {
                Mean& mean = rates_[run.run_name.function_name];
                mean.sum += found->second.value;
                mean.cpu += run.cpu_accumulated_time / static_cast<double>(run.iterations);
                ++mean.count;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Rate(const std::string& name) {
        const Mean& mean = rates_[name];
        return mean.count == 0 ? 0 : mean.sum / mean.count;
    }
    // Seconds of this process's CPU time per read.
    double CpuPerRead(const std::string& name) {
        const Mean& mean = rates_[name];
        return mean.count == 0 ? 0 : mean.cpu / mean.count;
    }

  private:
    struct Mean {
        double sum = 0;
        double cpu = 0;
        int count = 0;
    };
    std::map<std::string, Mean> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    // Loopback round trips vary with the machine's load: by default both
    // benchmarks run five times in random order, and the rates are the means.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (argc == 1) {
        args.push_back(repetitions.data());
        args.push_back(interleaving.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    QvxSim sim(Scenario());
    QvxSim ports(PortScenario());
    // The binding layer starts the library; the plain sessions use it as started.
    SnmpSession first = 0;
    QVX_NewSession(sim.Address(), "public", 5000, 0, first);
    QVX_CloseSession(first);

    const Workload values = MeasuredValues();
    const Workload portReads = PortReads();
    benchmark::RegisterBenchmark("ThroughBindings", ThroughBindings, sim.Address(), values)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("PlainNetSnmp", PlainNetSnmp, sim.Address(), values)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("PortReadsThroughBindings", ThroughBindings, ports.Address(),
                                 portReads)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("PortReadsPlainNetSnmp", PlainNetSnmp, ports.Address(), portReads)
        ->UseRealTime()
        ->MinTime(2.0);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ran = true;
    const auto compare = [&](const char* what, const std::string& bindingsName,
                             const std::string& plainName) {
        const double bindings = reporter.Rate(bindingsName);
        const double plain = reporter.Rate(plainName);
        if (bindings <= 0 || plain <= 0) {
            ran = false;
            return;
        }
        const double bindingsCpu = reporter.CpuPerRead(bindingsName);
        const double plainCpu = reporter.CpuPerRead(plainName);
        std::printf("%s per second: binding layer %.1f, plain Net-SNMP %.1f\n", what, bindings,
                    plain);
        std::printf("  rate, binding layer / plain Net-SNMP: %.1f%% (target: at least 95%%)\n",
                    100.0 * bindings / plain);
        std::printf(
            "  CPU per read: binding layer %.1f us, plain Net-SNMP %.1f us: %.1f%% "
            "(target: at most 110%%)\n",
            bindingsCpu * 1e6, plainCpu * 1e6, 100.0 * bindingsCpu / plainCpu);
    };
    compare("reads of 40 measured values", "ThroughBindings", "PlainNetSnmp");
    compare("port reads (5 measurement rows, 50 log entries)", "PortReadsThroughBindings",
            "PortReadsPlainNetSnmp");
    if (!ran) {
        std::fprintf(stderr, "a benchmark did not run\n");
        return 1;
    }
    return 0;
}
