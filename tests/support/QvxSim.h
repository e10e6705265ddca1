#pragma once

// The simulated instrument for tests: starts qvxsim as a child process on a
// free loopback address (127.0.0.N, port 161) with a scenario, waits until it
// answers, drives its control channel, and ends it.
//
//   QvxSim sim(R"({"objects": [...]})");
//   QVX_NewSession(sim.Address(), "public", 5000, 0, &session);
//   sim.ClearLog(); ...; EXPECT_EQ(sim.RequestLog().size(), 2u);
//
// Failures to start or to talk to it throw std::runtime_error, which a test
// reports as a failure. The simulator is killed when the thread that started
// it ends, so a test that crashes leaves none behind.

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TempFolder.h"

// One request as the simulator received it.
struct QvxSimRequest {
    double time = 0;        // seconds since the simulator started
    std::string pdu;        // "get", "getnext", "set"
    std::string community;  // as sent
    std::vector<std::string> oids;
    nlohmann::json values;  // SET: [{"type": ..., "value"|"hex": ...}, ...]
};

class QvxSim {
  public:
    // scenario: the text of a scenario file (sim/qvxsim/QvxsimScenario.h).
    explicit QvxSim(const std::string& scenario);
    ~QvxSim();
    QvxSim(const QvxSim&) = delete;
    QvxSim& operator=(const QvxSim&) = delete;

    // The IPv4 address it answers on, port 161.
    const std::string& Address() const { return address_; }

    // One control command; returns the reply, throws when it says "ok": false.
    nlohmann::json Command(const nlohmann::json& command);
    void SetObject(const nlohmann::json& object);
    void SetFault(const nlohmann::json& fault);
    void ClearFaults();
    std::vector<QvxSimRequest> RequestLog();
    void ClearLog();

    // A port's own behaviour (analyzer and port 1-based; the keys in
    // sim/qvxsim/QvxsimScenario.h), a burst of log entries (fields: "event",
    // "class", "state", "detail"), and a clearing of the port's log by the
    // instrument itself, restarting the numbering at restart when given.
    void SetBehaviour(int analyzer, int port, const nlohmann::json& behaviour);
    void AppendLog(int analyzer, int port, int count, const nlohmann::json& fields = {});
    void ClearPortLog(int analyzer, int port, long long restart = -1);

    // Ends the simulator with SIGTERM and returns its exit status (128 plus
    // the signal when it had to be killed). Later calls return the same.
    int Stop();
    // Freezes the simulator (SIGSTOP): its address stays bound, so that no
    // simulator of another test started meanwhile can take it, and nothing
    // there answers any more. For an instrument that has gone silent; a
    // stopped simulator's free address could be answering again at once.
    // Stop ends it as before; Restart starts it afresh on the address.
    void Silence();
    // Continues a silenced simulator (SIGCONT), as an instrument that
    // answers again after a stall: its state and request log are as they
    // were, and it answers first what waited in its socket.
    void Continue();
    // Starts a stopped (or silenced) simulator again on the same address from its
    // scenario, as an instrument that comes back after a power cut: its
    // state and its request log begin afresh. Throws when the address has
    // been taken meanwhile or it does not answer.
    void Restart();

  private:
    bool TryStart(const std::string& address, const std::string& scenarioPath);
    std::string ReadLine();

    TempFolder folder_;
    std::string address_;
    std::string scenarioPath_;
    std::string controlPath_;
    pid_t pid_ = -1;
    int control_ = -1;
    std::string buffered_;
    int exitStatus_ = -1;
    bool silenced_ = false;
};

// The qvxsim program of this build.
std::string QvxSimProgram();
