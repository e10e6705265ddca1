#include "EngineFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Clock.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "SnmpResponseTimerControl.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "qvx.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

bool UnderBase(const std::string& oid, const std::string& column) {
    return oid.rfind(std::string(QVX_BASE_OID) + column, 0) == 0;
}

// Analyzer and port of an OID indexed by the simulator's MAC 02:00:00:00:00:0n.
void PortOfOid(const std::string& oid, int& analyzer, int& port) {
    const std::size_t at = oid.find(".2.0.0.0.0.");
    analyzer = 0;
    port = 0;
    if (at != std::string::npos) {
        std::sscanf(oid.c_str() + at + 11, "%d.%d", &analyzer, &port);
    }
}

}  // namespace

const char* EditionCapability() {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return "DVBT2";
        case EDITION_DVB_S:
            return "DVBS";
        case EDITION_DVB_TH:
            return "DVBT";
        case EDITION_J83:
            return "DVBC";
        case EDITION_IP:
            return "IP";
        default:
            return "ASI";
    }
}

const char* EditionInputMode() {
    return EditionCapability();
}

void EngineTest::SetUp() {
    StartedProgramTest::SetUp();
    responder_ = std::make_unique<ScriptedResponder>();
    Io.measurementFolder.Set(folder_.path());
    Io.loggingEnabled = 1;
    Measure.runControl = RUN_ACTIVE;
}

void EngineTest::TearDown() {
    if (Measure.threadCount != 0 || Measure.startRunning != 0) {
        StopMeasurement();
    }
    // A minute of real time, however fast the program's clock runs: a busy
    // machine takes its time to end a thread in the middle of a request.
    EXPECT_EQ(WaitForMeasureThreadsEnded(static_cast<int>(60000 / ClockScale())), 1);
    EXPECT_TRUE(WaitFor([] { return SnmpResponseTimerThreads() == 0; }));
    sim_.reset();
    Router = RouterRecord{};
    MeasureStartThread = StartDetachedThread;
    responder_.reset();
    StartedProgramTest::TearDown();
}

void EngineTest::StartInstrument(int analyzers, int ports, const json& behaviour,
                                 const json& limits, int configurations) {
    json port = {{"capability", {EditionCapability()}}};
    json behaviourWithLed = behaviour.is_null() ? json::object() : behaviour;
    if (!behaviourWithLed.contains("ledDelay")) {
        behaviourWithLed["ledDelay"] = 0;
    }
    // A retune loses the signal for a moment, as on the instrument, so the
    // settling wait ends on the signal's return, not on its time-out.
    if (!behaviourWithLed.contains("nanAfterRetune")) {
        behaviourWithLed["nanAfterRetune"] = {{"after", 0}, {"for", 0.3}};
    }
    port["behaviour"] = behaviourWithLed;
    json analyzer = {{"ports", json::array()}};
    for (int p = 0; p < ports; ++p) {
        analyzer["ports"].push_back(port);
    }
    json scenario = {{"analyzers", json::array()}};
    for (int a = 0; a < analyzers; ++a) {
        scenario["analyzers"].push_back(analyzer);
    }
    scenario["monitoringConfigurations"] = json::array();
    for (int c = 1; c <= configurations; ++c) {
        json configuration = {{"name", c == 1 ? "Default" : "Default " + std::to_string(c)}};
        if (!limits.is_null()) {
            configuration["limits"] = limits;
        }
        scenario["monitoringConfigurations"].push_back(configuration);
    }
    sim_ = std::make_unique<QvxSim>(scenario.dump());

    Qvx.agentAddress = sim_->Address();
    Qvx.community = "private";
    ASSERT_EQ(QVX_NewSession(Qvx.agentAddress, Qvx.community, 5000, 0, Qvx.session).code, 0);
    ASSERT_GE(QVX_GetType(&Qvx).code, 0);
    ASSERT_GE(QVX_GetSystemSiteName(&Qvx).code, 0);
    ASSERT_GE(QVX_GetCompatibleInputs(&Qvx).code, 0);
    ASSERT_GE(QVX_GetMonitorConfigurations(&Qvx).code, 0);
    if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
        ASSERT_GE(QVX_GetLimits(&Qvx).code, 0);
    }
    if (EDITION == EDITION_IP) {
        // The program's own presets, and every port's IP-to-ASI ring on the
        // first of them, as the activation and the operator leave them.
        ASSERT_GE(QVX_AnalyzeAndConfigureIpPresets(&Qvx).code, 0);
        for (int a = 0; a < analyzers; ++a) {
            for (int p = 0; p < ports; ++p) {
                SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(a, p), std::string("1"));
            }
        }
    }
    QVX_CloseSession(Qvx.session);
    Qvx.session = 0;
    Main.state = STATE_READY;
    sim_->ClearLog();
}

ConfigurationEntry EngineTest::Entry(int analyzer, int port, const std::string& alias) {
    ConfigurationEntry entry;
    entry.alias = alias;
    entry.activePeriod = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
    entry.aps = Aps{1, 1, 1, 1, 1, 1, 1, 0, 0, 23, 59};
    entry.input = "A" + std::to_string(analyzer + 1) + " P" + std::to_string(port);
    entry.analyzer = analyzer;
    entry.port = port;
    entry.inputMode = EditionInputMode();
    entry.measurementTime = 1;
    entry.additionalCyclesOnError = 0;
    entry.monitorConfigurationIndex = 0;
    entry.monitorConfiguration = "Default";
    // Tuning values the instrument accepts: the port reconfiguration writes
    // them, and a frequency or symbol rate of 0 is refused. The rings take
    // their first items when the entry passes through the table.
    entry.frequency = EDITION == EDITION_DVB_S ? 1550.0 : 474.0;
    entry.dvbsSymbolRate = 27.5;
    entry.dvbsSearchRange = 5;
    entry.cableSymbolRate = 6.9;
    entry.ipAddress = {239, 1, 1, 1};
    entry.ipAddressText = "239.1.1.1";
    entry.ipPort = 1234;
    entry.ipMonitorConfiguration = "Default";
    return entry;
}

void EngineTest::SetConfiguration(ConfigurationList list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].row = static_cast<int>(i + 1);
    }
    // A configuration table with nothing but its spare row, as the device
    // activation leaves it, so that every row gets its rings.
    DeleteTableRows(Table.panel, Table.control, 1, -1);
    Table.rows = 0;
    NewTableRow(1);
    SetConfigurationListToTable(list, 0);
    TableAddUndoRedoStep(0);
    const ConfigurationList* current = TableGetLastUndoRedoStep();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->size(), list.size());
    Main.state = STATE_READY;
}

void EngineTest::Start() {
    std::thread start(StartMeasurement);
    start.join();
}

void EngineTest::Stop() {
    StopMeasurement();
    EXPECT_EQ(WaitForMeasureThreadsEnded(static_cast<int>(60000 / ClockScale())), 1);
    EXPECT_EQ(Measure.threadCount, 0);
    EXPECT_EQ(Main.state, STATE_READY);
}

void EngineTest::ReadyForNewStart() {
    // A run control still RUN_ACTIVE ends no indicator: there is nothing
    // for the change to overtake.
    if (Measure.runControl != RUN_ACTIVE) {
        EXPECT_TRUE(WaitFor([] { return SnmpResponseTimerThreads() == 0; }))
            << "the response indicator of the cycles before still runs";
    }
    Measure.runControl = RUN_ACTIVE;
}

bool EngineTest::WaitFor(const std::function<bool()>& done, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Quick for a state that comes soon, then at longer steps: many states
    // are read from the simulator's request log, and each reading makes the
    // simulator send the whole log instead of answering the cycles.
    auto step = std::chrono::milliseconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(40));
    }
    return true;
}

std::vector<QvxSimRequest> EngineTest::Requests() {
    return sim_->RequestLog();
}

std::vector<PortRequest> EngineTest::Classify(const std::vector<QvxSimRequest>& requests) {
    std::vector<PortRequest> sorted;
    // The settling wait polls one value of the measurement row, alone like
    // the lock read: its column tells the two apart.
    std::string settleColumn;
    int settleSeconds = 0;
    int timeoutSeconds = 0;
    const bool settles = QVX_GetRfSettleParameters(Entry(0, 1, ""), 0, settleColumn, settleSeconds,
                                                   timeoutSeconds) != 0;
    for (const QvxSimRequest& request : requests) {
        if (request.oids.empty()) {
            continue;
        }
        const std::string& oid = request.oids.front();
        PortRequest kind;
        kind.time = request.time;
        PortOfOid(oid, kind.analyzer, kind.port);
        if (request.pdu == "set" && UnderBase(oid, ".3.1.3.9.1.1.")) {
            kind.kind = request.values[0]["value"] == 1 ? RequestKind::MonitorStart
                                                        : RequestKind::MonitorStop;
        } else if (request.pdu == "get" && UnderBase(oid, ".3.2.1.")) {
            if (request.oids.size() > 1) {
                kind.kind = RequestKind::MeasurementRow;
            } else if (settles && UnderBase(oid, settleColumn + ".")) {
                kind.kind = RequestKind::SettlePoll;
            } else {
                kind.kind = RequestKind::LockRead;
            }
        } else if (request.pdu == "get" && request.oids.size() >= 3 &&
                   (UnderBase(oid, ".3.13.2.1.") || UnderBase(oid, ".3.13.3.1."))) {
            kind.kind = RequestKind::LogDownload;
        }
        sorted.push_back(kind);
    }
    return sorted;
}

int EngineTest::MeasurementReads() {
    int reads = 0;
    for (const PortRequest& r : Classify(Requests())) {
        reads += r.kind == RequestKind::MeasurementRow;
    }
    return reads;
}

std::string EngineTest::CellText(int column, int row) {
    std::string text;
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
    return text;
}

int EngineTest::CellColour(int column, int row) {
    int colour = -1;
    GetTableCellAttribute(Table.panel, Table.control, MakePoint(column, row), CellAttr::TextBgColor,
                          colour);
    return colour;
}
