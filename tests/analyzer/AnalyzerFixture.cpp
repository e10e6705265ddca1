#include "AnalyzerFixture.h"

#include <atomic>
#include <thread>

#include "GuiRecord.h"
#include "RouterControl.h"
#include "qvx.h"
#include "qvxMib.h"

void AnalyzerTest::TearDown() {
    if (instrument_.session != 0) {
        QVX_CloseSession(instrument_.session);
    }
    sim_.reset();
    Router = RouterRecord{};
    StartedProgramTest::TearDown();
}

void AnalyzerTest::StartInstrument(const nlohmann::json& scenario) {
    sim_ = std::make_unique<QvxSim>(scenario.dump());
    instrument_ = QvxInstrument{};
    instrument_.agentAddress = sim_->Address();
    instrument_.community = "private";
    instrument_.baseOid = QVX_BASE_OID;
    instrument_.siteName = "Site";
    const std::size_t analyzers = scenario.contains("analyzers") ? scenario["analyzers"].size() : 1;
    instrument_.analyzerCount = static_cast<int>(analyzers);
    for (std::size_t a = 0; a < analyzers; ++a) {
        Analyzer& analyzer = instrument_.analyzers[a];
        analyzer.mac = {2, 0, 0, 0, 0, static_cast<int>(a + 1)};
        analyzer.portCount = 4;
    }
    ASSERT_EQ(QVX_NewSession(sim_->Address(), "private", 5000, 0, instrument_.session).code, 0);
}

ConfigurationEntry AnalyzerTest::Entry(int analyzer, int port, int row) {
    ConfigurationEntry entry;
    entry.analyzer = analyzer;
    entry.port = port;
    entry.row = row;
    entry.input = "A" + std::to_string(analyzer + 1) + " P" + std::to_string(port);
    entry.alias = "Alias";
    return entry;
}

std::vector<QvxSimRequest> AnalyzerTest::Requests() {
    std::vector<QvxSimRequest> requests = sim_->RequestLog();
    sim_->ClearLog();
    return requests;
}

std::string AnalyzerTest::PortOid(const std::string& column, int analyzer, int port) {
    return kQvxBase + column + ".2.0.0.0.0." + std::to_string(analyzer + 1) + "." +
           std::to_string(port);
}

int AnalyzerTest::WithAbort(const std::function<int()>& op) {
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = op();
        done = true;
    });
    if (WaitUntil([&] { return done || AbortVisible() == 1; }) && !done) {
        Gui.abortRequested = 1;
    }
    worker.join();
    return result;
}
