#pragma once

// What the simulated instrument does on its own, port by port, beyond
// storing the values written: monitoring that lights the LED after a delay
// (or never), the stop event 407 logged some time after a stop, a log clear
// that goes on counting or restarts the numbering, a log that holds at most
// so many entries and drops the oldest, bursts of entries, entries that
// vanish right after the log's info row was read, readings that answer
// "NAN" for a while after a retune, carrier lock and unlock, TS sync loss
// on the LED, the port types a port accepts, and a number of refused
// writes of the input name. Every delay is in the program's seconds: the
// simulator runs on the same time scale as the program (ORVANE_TIME_SCALE,
// or its --time-scale option).
//
// A port's "behaviour" in the scenario (QvxsimScenario.h) and the control
// commands set-behaviour, append-log and clear-port-log (QvxsimControl.h)
// set it; the keys are listed there.

#include <nlohmann/json.hpp>

#include "QvxsimMib.h"

// Installs the behaviour of the port at index (MAC.port) under base, whose
// objects the builder has just made; behaviour may be null (defaults: the
// monitoring events logged at once, nothing else). analyzer and port are
// the 1-based numbers the control commands name it by.
void AttachPortBehaviour(SimMib& mib, const SimOid& base, const SimOid& index, int analyzer,
                         int port, const nlohmann::json* behaviour, const std::string& where);

// Changes the named keys of a port's behaviour; throws std::runtime_error
// for an unknown port or key.
void UpdatePortBehaviour(SimMib& mib, int analyzer, int port, const nlohmann::json& behaviour);
// Appends count entries to the port's log ({"event", "class", "state",
// "detail"} optional).
void AppendPortLog(SimMib& mib, int analyzer, int port, const nlohmann::json& command);
// Clears the port's log as the instrument itself would (its front panel, a
// reboot): restart, when given, is the number the next entry takes.
void ClearPortLog(SimMib& mib, int analyzer, int port, const nlohmann::json& command);

// Around every request: what has become due is done first (a stop event
// whose delay ran out), and what a request sets off comes after it
// (entries that vanish after an info read, a refusal used up).
void AdvanceBehaviours(SimMib& mib);
void AfterRequestBehaviours(SimMib& mib, const SimRequestRecord& request);

// Forgets every port (a new scenario).
void ResetBehaviours();
