#pragma once

// The SNMPv1 agent of the simulated instrument on the Net-SNMP agent library:
// one handler over the scenario's objects under .1.3, the scenario's read and
// write communities, and the faults that need the reply itself changed (no
// reply at all, an error status that the library would not send in v1).
// Single-threaded: requests, control commands and signals are all handled in
// the one event loop.

#include <string>

#include "QvxsimScenario.h"

// Sets the agent up to serve scenario on listen ("udp:ADDRESS:PORT"). The
// scenario must outlive the agent. Returns false with a message when it
// cannot, with addressTaken set when another program holds the address.
bool StartSimAgent(SimScenario& scenario, const std::string& listen, std::string& error,
                   bool& addressTaken);

// Handles requests until StopSimAgent is called (from a handler or a signal
// handler: it only writes to a pipe).
void RunSimAgent();
void StopSimAgent();

// Shuts the library down; after RunSimAgent has returned.
void EndSimAgent();

// Seconds since the agent started, the time of the request log.
double SimSeconds();
