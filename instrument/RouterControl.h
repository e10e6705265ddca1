#pragma once

// The TS router in front of one instrument input (TS Router edition): its
// settings and state in the record `Router`, and the drivers of the two
// router types, "Vikinx sublime" (a text dialogue over TCP port 4381, a fresh
// connection per exchange) and "pro.bel HALO" (SNMP). "Intern" means no
// external router: entries name the instrument's own ports. The record exists
// in every edition; only the TS Router edition changes it from its start
// values.

#include <string>

#include "SnmpManager.h"
#include "Threads.h"
#include "qvx.h"

inline constexpr const char* ROUTER_TYPE_INTERN = "Intern";
inline constexpr const char* ROUTER_TYPE_VIKINX = "Vikinx sublime";
inline constexpr const char* ROUTER_TYPE_HALO = "pro.bel HALO";

inline constexpr int ROUTER_VIKINX_PORT = 4381;
// Each send and each receive attempt of the text dialogue, real time.
inline constexpr int ROUTER_VIKINX_TIMEOUT_MS = 1000;
inline constexpr int ROUTER_RECEIVE_ATTEMPTS = 4;
inline constexpr const char* ROUTER_HALO_BASE_OID = ".1.3.6.1.4.1.6419.1.2.1.6";

// The lengths the record's texts are cut to (each holds at most length - 1
// characters).
inline constexpr std::size_t kRouterAddressLength = 50;
inline constexpr std::size_t kRouterCommunityLength = 50;
inline constexpr std::size_t kRouterTypeLength = 100;

struct RouterRecord {
    std::string address = "0.0.0.0";  // IPv4 address text
    std::string community;            // of a HALO router
    SnmpSession session = 0;          // open only during a HALO request
    int inputCount = 0;               // as the router last reported; 0 none
    int outputCount = 128;
    int selectedOutput = 1;                 // 1-based output wired to the instrument
    std::string type = ROUTER_TYPE_INTERN;  // compared exactly
    // The instrument port the selected output feeds (with "Intern", the port
    // in use during cycles): 0-based analyzer and 1-based port, -1 for none.
    // A measurement thread moves it while the user-interface thread reads it.
    SharedInt analyzerIndex = -1;
    SharedInt portNumber = -1;
};

extern RouterRecord Router;

// The start values; the community is the configured default router
// community (DefaultRouterCommunity).
void Init_RouterControl();

// Asks the router of Router.type for its input and output counts into
// Router.inputCount and Router.outputCount (0 when it does not answer).
// Returns 1 when both are non-zero; 0 for "Intern".
int RouterGetInputs();
// Switches the router so that `input` (1-based) feeds Router.selectedOutput.
// 1 on success; 0 on failure and for "Intern".
int RouterSelectInput(int input);

// The HALO operations work over router->session, which the caller opened.
// Reads both counts into the record in one GET.
FunctionStatus Router_probelHALO_GetPortCounts(RouterRecord* router);
// Routes source to destination (both 1-based); outside the counts last read
// it fails with STATUS_SNMP_SET_BAD_VALUE and sends nothing.
FunctionStatus Router_probelHALO_SetSourceForDestinationPort(RouterRecord* router, int source,
                                                             int destination);

// The counts in a "Vikinx sublime" list reply ("? \"llist\"\n16x16"): the
// digits right before the first 'x' are the inputs, the number after it the
// outputs (blanks and a sign allowed; negative gives 0). Without an 'x' both
// stay as they are.
void RouterReadVikinxSize(const std::string& reply, int& inputs, int& outputs);

// Whether the router record names an instrument port (analyzerIndex 0 to 7,
// portNumber 1 to 4): -1, no router-fed port, is never used as an index.
bool RouterFeedsInstrumentPort(const RouterRecord& router);
