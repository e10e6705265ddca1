#pragma once

// Connecting the program to the instrument whose address and community
// stand in Qvx: the address must answer a ping, then a session, the
// instrument's family, write access, the site name, the analyzers with the
// inputs the edition can use, (IP edition) the IP presets, the monitoring
// configurations with their RF limits and (TS Router edition, external
// router) the router's inputs. Each step shows its text with the progress
// indication; a failed step goes through ErrorHandling and is repeated
// until it succeeds or the operator presses "Abort". Success leaves the
// program configuring (or ready, as the table check finds) with a fresh
// "unnamed.cfg"; failure leaves it without a device. The session is closed
// at the end in every case.
//
// One activation runs at a time: a second start while one runs does
// nothing, so two quick clicks on Connect connect once.

#include "QvxInstrument.h"
#include "qvx.h"

// Runs the activation in the calling thread (the settings loader, with 0).
// addRow non-zero ends a successful activation with one new default row.
// Returns at once, doing nothing, while another activation runs.
void ActivateConfigurationTable(int addRow);

// Starts the activation as a thread of its own (the connect button and the
// Enter key in the connection fields, with a non-zero addRow). 1 when it
// started; 0 when an activation already runs or no thread could be made.
int StartActivateConfigurationTable(int addRow);

// 1 from a start until the activation has ended.
int DeviceActivationRunning();

// For the quit: asks a running activation to give up, as the "Abort"
// button would, and returns at once. A retry wait under way ends within its
// slice, an operation under way first runs to its end; the activation then
// ends without a device. Any thread but the activation's own.
void AbortDeviceActivation();
// 1 when the last activation that the calling thread ran gave up because
// the quit or the end of the session asked it to (AbortDeviceActivation,
// EndDeviceActivation), not because a step failed or the operator pressed
// "Abort": its caller then has no failure to report.
int DeviceActivationEndedOnRequest();
// For the end of the session: asks a running activation to give up its
// steps (it does so after the operation under way; a retry wait ends at
// once while the session ends) and returns once it has ended, 1, or after
// timeoutMs of program time, 0. Any thread but the activation's own.
int EndDeviceActivation(int timeoutMs);

// The instrument operations that the steps run, in their order. They are
// the detection operations of QvxControl.h; tests put a wrapper in place of
// one to give the activation an outcome that the simulated instrument does
// not produce. Changed only while no activation runs.
struct DeviceActivationOperationTable {
    FunctionStatus (*getType)(QvxInstrument*);
    FunctionStatus (*writeAccessTest)(QvxInstrument*);
    FunctionStatus (*getSystemSiteName)(QvxInstrument*);
    FunctionStatus (*getCompatibleInputs)(QvxInstrument*);
    FunctionStatus (*deleteOrvaneIpPresets)(QvxInstrument*);
    FunctionStatus (*analyzeAndConfigureIpPresets)(QvxInstrument*);
    FunctionStatus (*getMonitorConfigurations)(QvxInstrument*);
    FunctionStatus (*getLimits)(QvxInstrument*);
};
extern DeviceActivationOperationTable DeviceActivationOperations;
