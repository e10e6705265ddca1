#pragma once

// The port operations against the simulated instrument, on the headless
// program (so that failures go through the real ErrorHandling): an
// instrument record like detection makes it, with its own SNMP session, the
// entry of a port, and the requests the simulator received.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigurationEntry.h"
#include "QvxInstrument.h"
#include "QvxSim.h"
#include "StartedProgram.h"

class AnalyzerTest : public StartedProgramTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator with scenario; analyzer n (1-based) has the MAC
    // 02:00:00:00:00:0n the simulator gives it.
    void StartInstrument(const nlohmann::json& scenario);
    // Analyzer 0-based, port 1-based.
    static ConfigurationEntry Entry(int analyzer, int port, int row = 1);

    // The requests since the last call (or the start).
    std::vector<QvxSimRequest> Requests();
    // The OID of column under the base, for analyzer (0-based) and port.
    static std::string PortOid(const std::string& column, int analyzer, int port);

    // Runs op on a thread and presses Abort as soon as its error shows.
    static int WithAbort(const std::function<int()>& op);
    // Runs op on a thread and ends sim's faults as soon as its error shows,
    // so that the retry after the wait succeeds.
    static int WithFaultsEndedOnError(QvxSim& sim, const std::function<int()>& op);

    // The texts handed to ErrorHandling since the last call, in order; the
    // program's ErrorHandling still shows them and waits.
    static std::vector<std::string> ShownErrors();

    // The requests as the port steps they belong to, "step:port" (the port
    // or IP preset row the OID names), a run of reads of one step counted
    // once: "type?" and "type=" the port type read and written, "stop" and
    // "start" the monitoring control, "stop-watch" the log reads of the
    // stop's wait, "monitor-configuration", "parameters" (a tuning or IP
    // preset row), "settle:<column>" the settling polls, "user-texts",
    // "clear-log", "led"; anything else by its OID.
    static std::vector<std::string> Steps(const std::vector<QvxSimRequest>& requests);

    std::unique_ptr<QvxSim> sim_;
    QvxInstrument instrument_;
};

// The base OID of the simulated QVX.
inline const std::string kQvxBase = ".1.3.6.1.4.1.4917.127.1.1.157";
