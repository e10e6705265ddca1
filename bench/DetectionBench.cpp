// Device detection of the demo instrument (sim/scenarios/demo.json: eight
// analyzers of four ports, numbered out of MAC order, five monitoring
// configurations) against the simulated instrument on loopback, as the
// DVB-T/H edition runs it: the requests per detection and the wall time of
// one detection (session, family, write test, site name, compatible inputs
// with the W61 probes, configurations, limits; the activation's ping is not
// part of it). The program fails when a detection sends any other number of
// requests than the ones it must.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "QvxControl.h"
#include "QvxSim.h"

namespace {

// 1 family, 1 write test, 1 site name, 1 analyzer count, 1 for the eight MACs;
// 8 walks of 4 ports and their end (40 GETNEXT); 8 reads of the ports' types
// and capabilities; the W61 probes of the 9 DVB-T ports: 1 GET for the 2 that
// read 1, GET and SET for the 1 that takes 2 and the 5 that refuse it (12);
// 5 configurations and the end of their walk (6 GETNEXT); 5 limit reads.
constexpr std::size_t kExpectedRequests = 1 + 1 + 1 + 1 + 1 + 40 + 8 + 12 + 6 + 5;
constexpr int kDetections = 200;

bool countWrong = false;

std::string DemoScenario() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Detect(QvxInstrument& record) {
    if (QVX_NewSession(record.agentAddress, record.community, 5000, 0, record.session).code != 0) {
        return false;
    }
    const bool done =
        QVX_GetType(&record).code == 0 && QVX_WriteAccessTest(&record).code == 0 &&
        QVX_GetSystemSiteName(&record).code == 0 && QVX_GetCompatibleInputs(&record).code == 0 &&
        QVX_GetMonitorConfigurations(&record).code == 0 && QVX_GetLimits(&record).code == 0;
    QVX_CloseSession(record.session);
    record.session = 0;
    return done;
}

void Detection(benchmark::State& state) {
    QvxSim sim(DemoScenario());
    QvxInstrument record;
    record.agentAddress = sim.Address();
    record.community = "private";
    sim.ClearLog();
    for (auto _ : state) {
        if (!Detect(record)) {
            state.SkipWithError("a detection step failed");
            return;
        }
    }
    const std::size_t requests = sim.RequestLog().size();
    const double perDetection =
        static_cast<double>(requests) / static_cast<double>(state.iterations());
    state.counters["requests"] = perDetection;
    if (requests != kExpectedRequests * static_cast<std::size_t>(state.iterations()) ||
        record.analyzerCount != 8 || record.monitorConfigurations.size() != 5) {
        countWrong = true;
        std::fprintf(stderr, "detection sent %.2f requests, expected %zu (%d analyzers)\n",
                     perDetection, kExpectedRequests, record.analyzerCount);
    }
}
BENCHMARK(Detection)->Iterations(kDetections)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return countWrong ? 1 : 0;
}
