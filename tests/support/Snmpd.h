#pragma once

// The system's snmpd as the master agent of a test: started as a child
// process on a free loopback address (127.0.0.N, port 161) with an AgentX
// socket in a private folder, reading no configuration but its own and
// keeping its state there. It answers the community "public" from loopback,
// for the system group and the subtrees of its view only (by default the
// program's sub-agent subtree), so that a GETNEXT past the last of them
// answers noSuchName.
//
//   Snmpd snmpd;
//   setenv("ORVANE_AGENTX_SOCKET", snmpd.AgentXSocket().c_str(), 1);
//   ... tools.Run("snmpwalk", {"-c", "public", snmpd.Address(), OID}) ...
//
// Failures to start throw std::runtime_error. It is killed when the thread
// that started it ends, so a test that crashes leaves none behind.

#include <sys/types.h>

#include <string>
#include <vector>

#include "TempFolder.h"

// The program's sub-agent subtree.
inline constexpr const char* SUBAGENT_BASE_OID = ".1.3.6.1.4.1.4917.127.1.1.159.3";
inline constexpr const char* SYSTEM_GROUP_OID = ".1.3.6.1.2.1.1";

class Snmpd {
  public:
    // view: the subtrees the community may read besides the system group.
    // The AgentX socket's path is fixed at construction; snmpd starts at once.
    explicit Snmpd(std::vector<std::string> view = {SUBAGENT_BASE_OID});
    ~Snmpd();
    Snmpd(const Snmpd&) = delete;
    Snmpd& operator=(const Snmpd&) = delete;

    const std::string& Address() const { return address_; }
    const std::string& AgentXSocket() const { return socket_; }
    bool Running() const { return pid_ > 0; }

    // Ends snmpd (SIGTERM) and waits for its end.
    void Stop();
    // Starts it again on the same socket, and waits until it answers: on
    // the same address while that is free, else on another (Address()).
    void Start();

  private:
    void StartOnAFreeAddress();
    bool TryStart(const std::string& address);

    TempFolder folder_;
    std::vector<std::string> view_;
    std::string socket_;
    std::string address_;
    pid_t pid_ = -1;
};
