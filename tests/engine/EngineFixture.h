#pragma once

// The measurement cycles on the headless program against the simulated
// instrument: the instrument detected into Qvx as the device activation
// does, a configuration put into the table and its undo history, the cycles
// started on a thread of their own and stopped, and the requests the
// simulator received, sorted into the kinds the cycles send.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigurationEntry.h"
#include "QvxSim.h"
#include "StartedProgram.h"
#include "TempFolder.h"
#include "UiResponder.h"

// What one request is, for the assertions on their order.
enum class RequestKind {
    MonitorStop,     // SET of the monitoring control to stop
    MonitorStart,    // SET of the monitoring control to start
    LockRead,        // GET of the signal state alone
    SettlePoll,      // GET of the measured value the settling after a retune watches
    MeasurementRow,  // GET of the measurement row
    LogDownload,     // GET of a port's log info or of whole log entries
    Other,
};

struct PortRequest {
    RequestKind kind = RequestKind::Other;
    int analyzer = 0;  // 1-based, 0 when the request names none
    int port = 0;
    double time = 0;  // seconds of the simulator's clock
};

class EngineTest : public StartedProgramTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The simulator with `analyzers` analyzers of `ports` ports each, all of
    // the edition's own input; behaviour goes to every port. Then the
    // detection steps fill Qvx. The monitoring configurations are "Default"
    // and, beyond the first, "Default 2", "Default 3" ..., all with limits.
    void StartInstrument(int analyzers, int ports, const nlohmann::json& behaviour = {},
                         const nlohmann::json& limits = {}, int configurations = 1);
    // An entry of the edition's standard on analyzer (0-based) and port,
    // active always, measured for 1 s, no repetition.
    static ConfigurationEntry Entry(int analyzer, int port, const std::string& alias);
    // The list into the table (rows 1.. in order) and the undo history.
    void SetConfiguration(ConfigurationList list);

    // StartMeasurement on a thread of its own; returns once it has ended.
    void Start();
    // StopMeasurement, with the checks that the program is back where it
    // started from: once every thread has ended, which a thread inside a
    // request may do after the stop's limit (a few tenths of a second at
    // the tests' time scale).
    void Stop();
    // The run control back to RUN_ACTIVE for a new start after cycles that
    // ended, once their response indicator has ended too: put back earlier,
    // it lets an indicator that has not looked since the end (a busy machine
    // may keep it from looking) run on for good.
    static void ReadyForNewStart();

    // Until done() holds, at most limit of real time; false on time-out.
    static bool WaitFor(const std::function<bool()>& done, int limitMs = 30000);

    std::vector<QvxSimRequest> Requests();
    static std::vector<PortRequest> Classify(const std::vector<QvxSimRequest>& requests);
    // The measurement rows read so far (all ports).
    int MeasurementReads();

    // The text of a cell of the table in use, and its background.
    static std::string CellText(int column, int row);
    static int CellColour(int column, int row);

    std::unique_ptr<QvxSim> sim_;
    TempFolder folder_;
    std::unique_ptr<ScriptedResponder> responder_;
};

// The edition's own port capability and input mode.
const char* EditionCapability();
const char* EditionInputMode();
