#pragma once

// The operations on one analyzer port that the measurement cycles and the
// table's apply-one-row thread call. They run on the caller's thread, send
// every request on the session inside the instrument copy they are given and
// take no lock of their own.
//
// Two kinds:
// - status operations make one attempt and return its FunctionStatus; they
//   show nothing and never retry (the writers, the user texts, the row
//   readers, the port-type read);
// - retrying operations return 1 (done) or 0 (given up) and show every
//   failure as ">>> Couldn't execute (<operation>).\n" with the status text
//   through ErrorHandling (colour 255,255,220, 40 slices of 70 ms), repeating
//   the attempt for as long as it returns 1.
//
// Common arguments of a retrying operation: the instrument copy (session,
// base OID, the analyzers' MAC addresses), the entry (its analyzer and port,
// its row for the status cell and its own values), the row-state pictures,
// the status column and the calling measurement thread's context (null on
// any other thread).
//
// In the TS Router edition with an external router (Router.type not
// "Intern") the monitoring, log, user-text and port-type operations address
// the port the router feeds (Router.analyzerIndex, Router.portNumber). A port
// that names no analyzer or no port 1 to 4 (the router record's -1 while none
// is chosen) is never used as an index: the attempt fails with the status of
// an OID that cannot be built, and is shown and retried like any failure.

#include <cstdint>
#include <string>

#include "ConfigurationEntry.h"
#include "GuiRecord.h"
#include "MeasureThreadContext.h"
#include "QvxInstrument.h"
#include "UiTypes.h"
#include "qvx.h"

// The colour and the slice of every retry wait of these operations.
inline constexpr int kRetryColour = MakeColor(255, 255, 220);
inline constexpr int kRetrySleepMs = 70;

// ---- Monitoring control ----

// Starts monitoring, then waits for the port's LED to leave "Grey": up to 20
// reads 500 ms apart; a port whose LED stays grey counts as started.
int QVX_MonitorStart(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                     const RowStatePictures& pictures, int statusColumn,
                     MeasureThreadContext* context);
int QVX_CheckForMonitoringStart(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                const RowStatePictures& pictures, int statusColumn,
                                MeasureThreadContext* context);
int QVX_MonitorStop(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                    const RowStatePictures& pictures, int statusColumn,
                    MeasureThreadContext* context);
// Writes the entry's monitoring configuration name to the port.
int QVX_SetMonitorConfiguration(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                const RowStatePictures& pictures, int statusColumn,
                                MeasureThreadContext* context);
int QVX_ClearLog(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                 const RowStatePictures& pictures, int statusColumn, MeasureThreadContext* context);

// The limits of the monitoring configuration at 0-based index (the entry's
// monitorConfigurationIndex). An index outside the instrument's list is
// refused (0), never used.
int QVX_GetMonitorConfigurationLimits(const QvxInstrument& instrument, int index, RfLimits& limits);

// ---- Monitoring state checks ----

// Stops monitoring, then watches the port's log for the stop event (407) in
// up to 100 passes 100 ms apart. 1 once stopped (seen, or the watch ran
// out); 0 when the stop request was given up.
int QVX_CheckForMonitoringStopLog(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                  const RowStatePictures& pictures, int statusColumn,
                                  MeasureThreadContext* context);
// 1 when the port's LED shows TS sync loss (4), 0 otherwise, -1 given up.
int QVX_CheckForTsSyncLoss(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                           const RowStatePictures& pictures, int statusColumn,
                           MeasureThreadContext* context);

// ---- Writers (status operations, one SET request each) ----

FunctionStatus QVX_SetDvbTConfiguration(const QvxInstrument& instrument,
                                        const ConfigurationEntry& entry);
FunctionStatus QVX_SetDvbSConfiguration(const QvxInstrument& instrument,
                                        const ConfigurationEntry& entry);
FunctionStatus QVX_SetDvbCConfiguration(const QvxInstrument& instrument,
                                        const ConfigurationEntry& entry);
FunctionStatus QVX_SetDvbT2Configuration(const QvxInstrument& instrument,
                                         const ConfigurationEntry& entry);
// IP edition: the entry's stream into own preset row ipIndex of its
// analyzer; with ipFlag 0 also the row's two activation objects.
FunctionStatus QVX_SetIpConfiguration(const QvxInstrument& instrument,
                                      const ConfigurationEntry& entry, int ipIndex, int ipFlag);

// The port's user texts (site name, alias) and, with an external TS router,
// its input name with the entry's prefix variant. Texts longer than a
// user-text value (255 characters) are cut.
FunctionStatus QVX_AttachUserTexts(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                   BindingList& bindings);
FunctionStatus QVX_SetUserTexts(const QvxInstrument& instrument, const ConfigurationEntry& entry);

// ---- Readers and lock test (measurement thread only) ----

// Append the GET bindings of the port's measurement row of one standard
// into context->results; they send nothing.
FunctionStatus QVX_AttachDvbTMeasurement(BindingList& list, MeasureThreadContext* context);
FunctionStatus QVX_AttachDvbSMeasurement(BindingList& list, MeasureThreadContext* context);
FunctionStatus QVX_AttachDvbCMeasurement(BindingList& list, MeasureThreadContext* context);
FunctionStatus QVX_AttachIpMeasurement(BindingList& list, MeasureThreadContext* context);
FunctionStatus QVX_AttachDvbT2Measurement(BindingList& list, MeasureThreadContext* context);
// Reads the edition's signal state into results.carrierLocked (IP:
// results.ipDataType). 1 read, 0 given up; the value is the caller's to judge.
int QVX_Locked(MeasureThreadContext* context);

// ---- Event-log download ----

// Appends the port's log entries newer than context->logSequenceNumber to
// context->logList, newest fetched first, and moves the cursor to the
// newest. 1 done (also: nothing new, a download abandoned because the run
// control left RUN_ACTIVE), 0 given up.
int QVX_UpdateLogList(MeasureThreadContext* context);

// The window of log entries a download fetches, from the cursor and the
// port's lowest and highest sequence numbers and entry count; sequence
// numbers count modulo LOG_SEQUENCE_MODULUS. count 0: nothing to fetch.
struct LogWindow {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
LogWindow QVX_LogWindow(std::uint32_t cursor, std::uint32_t lowest, std::uint32_t highest,
                        std::uint32_t held);
// The most entries one download fetches; of a larger window it takes the
// newest and moves the cursor past the older ones.
inline constexpr std::uint32_t kLogDownloadLimit = 1999;

// ---- RF settle wait ----

// Polls the measured value at columnSuffix every 100 ms: first until it
// turns invalid (at most timeoutSeconds - settleSeconds), then until it has
// stayed valid for more than settleSeconds (at most timeoutSeconds from the
// start). Monotonic clock; no result, cannot fail. Cut short as the pauses
// of the port operations are (PauseUnlessCyclesEnd): in a measurement
// thread (context) when its cycles end, on any thread when the session ends.
void Qvx_WaitForRfSettle(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                         const std::string& columnSuffix, int settleSeconds, int timeoutSeconds,
                         const MeasureThreadContext* context);
// The edition's polled column, settle time and time-out for an entry
// (extraSeconds: Measure.extraSwitchingTime). 0 in the editions that do not
// wait on the signal (TS Router, IP, Basic).
int QVX_GetRfSettleParameters(const ConfigurationEntry& entry, int extraSeconds,
                              std::string& columnSuffix, int& settleSeconds, int& timeoutSeconds);

// ---- Port types ----

// The port type an input mode asks for (PORT_TYPE_OFF for a text not in
// the table).
int QVX_PortTypeFromInputMode(const std::string& inputMode);
FunctionStatus QVX_GetAnalyzerPortType(const QvxInstrument& instrument,
                                       const ConfigurationEntry& entry, int* portType);
int QVX_SetAnalyzerPortType(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                            const RowStatePictures& pictures, int statusColumn,
                            MeasureThreadContext* context);
// Reads the port type and writes the entry's when it differs (every input
// mode of the table, "DVBT2" included); 1 right, else the write's result.
int QVX_VerifyAnalyzerPortType(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                               const RowStatePictures& pictures, int statusColumn,
                               MeasureThreadContext* context);

// IP edition: per analyzer finds (or makes) the IP input port and sets every
// entry's input mode to "IP" or "ASI" (row := its list position). Without
// an open session it does nothing and returns 0.
int QVX_CheckAsiViaIpSetting(const QvxInstrument& instrument, ConfigurationList& list);

// Switches one port off (type 1), after the monitoring stop unless its type
// is 4 or 15; 1 when the port is off at the end.
int QVX_DisablePort(const QvxInstrument& instrument, int analyzer, int port,
                    const ConfigurationEntry& entry, const RowStatePictures& pictures,
                    int statusColumn, MeasureThreadContext* context);
// TS Router edition with "Intern": every port that the list's entries name,
// except the port of the entry at 1-based index, is switched off.
int QVX_DisableAllPorts(const QvxInstrument& instrument, const ConfigurationList& list, int index,
                        const RowStatePictures& pictures, int statusColumn,
                        MeasureThreadContext* context);
// Gives the entry's port the type of its input mode.
int QVX_SelectPort(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                   const RowStatePictures& pictures, int statusColumn,
                   MeasureThreadContext* context);

// ---- Instrument restarts (measurement thread only) ----
//
// An instrument that restarts (a power cut, a firmware update) comes back
// with its ports' defaults, and what a thread set up on its port is gone.
// Its up-time tells: a read of the port type or of the TS sync state with a
// context carries it, and after a step failed and its retry was waited out
// the thread asks for it alone (CallErrorHandling, and before it keeps a
// measurement). When it shows a restart, the thread forgets what it set up
// (QVX_ForgetInstrumentState), so that its next configuration step sets the
// port up as at the start of the cycles.

// Whether the up-time now shows a restart since the up-time before, when at
// least leastSeconds and at most mostSeconds of real time passed between
// the two readings (from the answer to the first to the request of the
// second, and from the request of the first to the answer to the second):
// it went on by less, as an up-time that went back or that started again
// early in a long outage does, or by more. Counted modulo 2^32, so that its
// wrap after 497 days is a step forward; 1 s and 1% are allowed for the
// instrument's clock.
bool QVX_UptimeShowsRestart(std::uint32_t before, std::uint32_t now, double leastSeconds,
                            double mostSeconds);
// Appends the GET of the up-time into context->uptimeReading, and notes
// the moment (the request goes out right after).
FunctionStatus QVX_AttachInstrumentUptime(BindingList& list, MeasureThreadContext* context);
// The up-time just read into context->uptimeReading, compared with the one
// read before and kept; 1 when it showed a restart and the thread's record
// of its port was forgotten.
int QVX_NoteInstrumentUptime(MeasureThreadContext* context);
// The up-time read on its own over the thread's session; 1 when it shows a
// restart (noted as above), 0 when not or when it cannot be read.
int QVX_InstrumentRestarted(MeasureThreadContext* context);
// The entry last applied and the monitoring configuration last written
// forgotten (-1), and in the IP edition the analyzer's own presets marked as
// lost.
void QVX_ForgetInstrumentState(MeasureThreadContext* context);

// ---- Port reconfiguration ----

// Applies the entry at 1-based index of list to its port, in this order:
// (TS Router edition with "Intern") every other port the list uses off and
// the entry's port given its type; monitoring stopped with the wait for the
// stop in the log; the monitoring configuration (a measurement thread only
// when it differs from the one it wrote last, with that configuration's
// limits into context->instrument.currentLimits, none when the thread's list
// does not hold it); the edition's parameter
// writer (ipIndex and ipFlag go to the IP writer); (TS Router edition with
// an external router) the router input entry.port; the settling wait, or a
// pause of 1000 ms * Measure.extraSwitchingTime + 3000 ms in the editions
// without one; the user texts; the log cleared (context->logSequenceNumber
// reset); monitoring started. Every failure is shown and retried through
// ErrorHandling.
//
// 1 when monitoring runs with the entry's settings; 0 when a step was given
// up, the port left as the steps before it had brought it (nothing is
// undone; with a context, monitoringStopped stays 1). With an external
// router an input name the instrument refuses moves the entry's
// userTextVariant on, and the entry is written back into list at once. An
// index outside the list is refused (0) before anything is sent.
int QVX_ChangeConfiguration(const QvxInstrument& instrument, int ipIndex, int ipFlag,
                            const RowStatePictures& pictures, int statusColumn,
                            MeasureThreadContext* context, ConfigurationList& list, int index);
