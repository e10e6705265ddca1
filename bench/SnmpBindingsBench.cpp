// Reads the same 40 measured values from the simulated instrument on
// loopback (a) through the binding layer and (b) with plain Net-SNMP
// synchronous GETs of the same batches, and prints both rates and their
// ratio. The binding layer should keep at least 90% of the plain rate.

#include <benchmark/benchmark.h>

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

std::string Scenario() {
    nlohmann::json objects = nlohmann::json::array();
    for (int n = 0; n < VALUES; ++n) {
        objects.push_back({{"oid", BASE + ValueSuffix(n)},
                           {"type", "OCTET STRING"},
                           {"value", "-45." + std::to_string(n) + " dBm"}});
    }
    return nlohmann::json{{"objects", objects}}.dump();
}

void ThroughBindings(benchmark::State& state, const std::string& address) {
    SnmpSession session = 0;
    if (QVX_NewSession(address, "public", 5000, 0, session).code != STATUS_SUCCESS) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<MeasureFloat> values(VALUES);
    for (auto _ : state) {
        BindingList list;
        for (int n = 0; n < VALUES; ++n) {
            qvx_AttachGetBinding(list, BASE, ValueSuffix(n), KIND_MF,
                                 &values[static_cast<std::size_t>(n)]);
        }
        if (qvx_GetAllBindings(session, std::move(list)).code != STATUS_SUCCESS) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations());
    QVX_CloseSession(session);
}

// The batches the binding layer makes of the 40 values, sent as they are.
void PlainNetSnmp(benchmark::State& state, const std::string& address) {
    std::vector<std::vector<std::vector<oid>>> batches;
    std::int32_t sum = BATCH_SIZE_LIMIT;
    for (int n = 0; n < VALUES; ++n) {
        AsnObjectIdentifier name;
        SnmpMgrStrToOid(BASE + ValueSuffix(n), name);
        const auto size = static_cast<std::int32_t>(name.size()) + 64;
        if (sum + size >= BATCH_SIZE_LIMIT) {
            batches.emplace_back();
            sum = 0;
        }
        sum += size;
        batches.back().emplace_back(name.begin(), name.end());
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
    // The binding layer starts the library; the plain sessions use it as started.
    SnmpSession first = 0;
    QVX_NewSession(sim.Address(), "public", 5000, 0, first);
    QVX_CloseSession(first);

    const std::string address = sim.Address();
    benchmark::RegisterBenchmark("ThroughBindings", ThroughBindings, address)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("PlainNetSnmp", PlainNetSnmp, address)
        ->UseRealTime()
        ->MinTime(2.0);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bindings = reporter.Rate("ThroughBindings");
    const double plain = reporter.Rate("PlainNetSnmp");
    if (bindings <= 0 || plain <= 0) {
        std::fprintf(stderr, "a benchmark did not run\n");
        return 1;
    }
    std::printf("reads of %d values per second: binding layer %.1f, plain Net-SNMP %.1f\n", VALUES,
                bindings, plain);
    std::printf("binding layer / plain Net-SNMP: %.1f%% (target: at least 90%%)\n",
                100.0 * bindings / plain);
    std::printf(
        "CPU time of this process per read: binding layer %.1f us, plain Net-SNMP %.1f us\n",
        reporter.CpuPerRead("ThroughBindings") * 1e6, reporter.CpuPerRead("PlainNetSnmp") * 1e6);
    return 0;
}
