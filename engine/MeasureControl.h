#pragma once

// The measurement cycles: one measurement thread per analyzer input (one for
// all entries in the TS Router edition), each stepping through its entries in
// table order, pass after pass, until the cycles end. Per entry: the
// active-period test, the input check and the port's configuration, the
// measurement time with the event-log download, the RF values, the table row,
// the sub-agent row and the files, and the repetition on error.
//
// Threads and locks (the rules every function here keeps):
// - Measure.startLock before Measure.lock; Progress.lock is never taken while
//   Measure.lock is held (ErrorHandling and the status line take the progress
//   lock first or alone); the sub-agent's lock nests inside Measure.lock.
// - No lock is held across a sleep, a wait or an instrument request. The
//   waits sleep on Measure.wake and wake at once when the run control
//   changes; every wait measures its time on the monotonic clock.
// - The run control is changed only through SetMeasureRunControl (or under
//   Measure.lock followed by a notification): once the cycles are told to
//   end, nothing turns that into a pause or a stop.
//
// Contents
//   1. Set-up, start and stop; the entry points of the pause, stop and
//      continue commands
//   2. The measurement thread
//   3. Waits, entry jumps and the log filter
//   4. Active-period test and cycle initialisation
//   5. Input check and configuration step
//   6. RF values
//   7. The measurement table row
//   8. Files and the repetition on error

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Clock.h"
#include "ConfigurationEntry.h"
#include "MeasureThreadContext.h"
#include "QvxInstrument.h"
#include "RfResults.h"
#include "qvxMib.h"

// 1. Set-up, start and stop ---------------------------------------------------

// Creates nothing (the locks live in the record); clears the hand-over and
// the tool-tip state, and installs the engine's button check and progress
// display as the hooks of the port operations and the error handling.
// Called once by main.
void Init_MeasureControl();

// Thread procedure. Expects STATE_READY, a current configuration with at
// least one entry and the run control set by its starter (RUN_ACTIVE, or
// RUN_PAUSE for a start in pause). Turns the configuration into the cycles'
// threads. A stop that came first (RUN_TERMINATE) cancels it before it
// changes anything; a stop during it ends the threads it created.
void StartMeasurement();
// The session's one limit (program time): how long a command that ends or
// parks the cycles (Stop, Pause, the return to the configuration table,
// Quit) and the end of the session wait for the measurement threads. A
// thread inside one long request may take a while, but one stuck in a
// request or held by its disk (a share that stops answering) must keep
// neither a command nor the program's end waiting longer.
inline constexpr int kEndSessionWaitMs = 60000;

// The one deadline of a command or of the end of the session,
// kEndSessionWaitMs from its making: every wait of it takes what is left,
// so that the waits together never take longer than the limit.
class SessionEndDeadline {
  public:
    SessionEndDeadline();
    // Program milliseconds left; 0 once the deadline has passed.
    int LeftMs() const;

  private:
    double end_;
};

// Ends every measurement thread; true when none is left and the program is
// back in the configuration table. Waits for a row's apply and a running
// start to finish or give up first. Within the session's one limit: it
// waits at most kEndSessionWaitMs in all from its call, for Measure.lock as
// for the threads, and leaves behind a thread that has not ended by then
// (false), which ends by itself once its call returns; the last of them
// returns the program to the configuration table with the ready line. While
// a thread is held by its disk the status line says so (FolderWaitLine).
bool StopMeasurement();
// The same within a deadline made before (the end of the session's, a
// quit's), whose time left bounds every wait of the stop.
bool StopMeasurementBy(const SessionEndDeadline& deadline);

// The status line of a command that waits for the measurement threads:
// once a call of the output files to their disk is held
// (MeasureHooks.outputFileCallHeld, looked at by Look at each step of the
// wait), kWaitingForFolderText, its slide running to the deadline. End puts
// back the line the command found (restore) or leaves the text as it is.
class FolderWaitLine {
  public:
    explicit FolderWaitLine(const SessionEndDeadline& deadline);
    ~FolderWaitLine();
    FolderWaitLine(const FolderWaitLine&) = delete;
    FolderWaitLine& operator=(const FolderWaitLine&) = delete;

    void Look();
    void End(bool restore);

  private:
    const SessionEndDeadline& deadline_;
    bool shown_ = false;
    std::string text_;
    int colour_ = 0;
};

// The status line of cycles that have ended: kReadyForCyclesText on light
// green.
void ShowReadyForCycles();

// The commands' way to change the run control while cycles may run (pause
// RUN_PAUSE, stop RUN_STOP, continue and restart RUN_ACTIVE): under
// Measure.lock, then every wait is woken. RUN_TERMINATE is never overwritten
// while a thread, a start or the last thread's teardown still runs. Returns
// the run control in force afterwards.
int SetMeasureRunControl(int runControl);
// Waits until every measurement thread has parked (Measure.activeThreadCount
// 0), the cycles end, or timeoutMs of program time pass (negative: no
// limit). Returns 1 when all have parked or none runs.
int WaitForParkedMeasureThreads(int timeoutMs);
// The number of threads parked in the engine's waits right now.
int MeasureThreadsParked();
// Waits until no measurement thread, start or teardown is left, at most
// timeoutMs of program time (negative: no limit). Returns 1 when so.
int WaitForMeasureThreadsEnded(int timeoutMs);

// How a thread is started: StartDetachedThread, replaced by tests that make
// the creation fail. Returns 0 when no thread could be created.
using MeasureThreadStarter = int (*)(std::function<void()> fn);
extern MeasureThreadStarter MeasureStartThread;

// The texts of the status line that the cycles show themselves.
inline constexpr const char* kStoppingThreadsText = ">>> Stopping cycle threads...";
inline constexpr const char* kReadyForCyclesText = ">>> Ready for cycles...";
inline constexpr const char* kWaitingForFolderText = ">>> Waiting for the measurement folder...";
inline constexpr const char* kThreadNotStartedText =
    ">>> Couldn't start the measurement thread of input %s.";

// 2. The measurement thread -----------------------------------------------------

// Thread procedure; the context comes through Measure.handover.
void MeasureThread();
// Called with Measure.lock held, which it releases. 1 ready, 0 given up.
int MeasureThreadInit(MeasureThreadContext* context);
// 1 when the run control is RUN_TERMINATE.
int MeasureThreadCheckAbort(MeasureThreadContext* context);
// Every row of the thread white and dimmed (withWhitePicture 1: also the
// white picture in its status cell); currentIndex := 1.
void MeasureThreadFinishCycle(MeasureThreadContext* context, int withWhitePicture);
// Closes the thread's session and files; the last thread returns the program
// to the configuration table in STATE_READY.
void MeasureThreadTerminate(MeasureThreadContext* context);

// 3. Waits, entry jumps and the log filter ----------------------------------------

// The thread's only place to obey the run control. With seconds 0 a quick
// test; otherwise the measurement-time wait in steps of at most 500 ms with
// the progress of text, downloading the port's log when getLogs is 1. Parks
// the thread while the cycles are paused or stopped. 1 the time has passed
// (the cycles run on); 0 the thread was parked and has resumed, the cycles
// end, or a log download was given up.
int MeasureThreadCheckButtonsAndWaitAndGetLogs(MeasureThreadContext* context, int seconds,
                                               const std::string& text, int picture, int getLogs);
// Carries out a pending entry jump (Table.requestedRow) that names one of the
// thread's rows; otherwise shows text and percent in the status line while
// the pointer is over the thread's current row.
void MeasureThreadProgressBarControl(MeasureThreadContext* context, const std::string& text,
                                     double percent);
// Drops the events of the program's own port operations (405-408, 418,
// 458-461), renumbers the rest from 1 and writes the most severe class kept
// (5 none) to worstClass.
void MeasureThreadFilterLogList(std::vector<LogEntry>& list, int* worstClass);

// 4. Active-period test and cycle initialisation ---------------------------------

// Whether the entry's active period holds at the given local time: the day's
// flag, and the daily window inclusive to the minute.
bool ActivePeriodHolds(const Aps& aps, const DateTime& now);
// The active-period test of one look at the clock, across a step of the time
// of day since the entry's last look. Active where the period holds, except
// in a day's period that the entry was active in before the clock stepped
// back from beyond its end (the thread's latest reading); and active once,
// outside its period, where a forward step jumped over the whole of a day's
// period, or over what of it was still to come, that the entry was not
// active in. day: the day (since 1970-01-01) of the period it is active in.
struct ActivePeriodVerdict {
    bool active = false;
    int day = ActivePeriodLook::kNoDay;
};
ActivePeriodVerdict ActivePeriodAt(const Aps& aps, const ActivePeriodLook& last,
                                   const ClockReading& latest, const ClockReading& now);
// Keeps a look whose verdict counted for the next.
void RememberActivePeriodLook(ActivePeriodLook& look, ClockReading& latest, const ClockReading& now,
                              const ActivePeriodVerdict& verdict);
// 1 the current entry is active now; 0 it is not, or a wait or the stop of
// monitoring inside was cut short (then Context.resumeCount tells a park).
int MeasureThreadCheckActivePeriod(MeasureThreadContext* context);
void MeasureThreadActiveCycleInitialisation(MeasureThreadContext* context);

// 5. Input check and configuration step -----------------------------------------

int MeasureThreadAnalyzerInputConfigurationCheck(MeasureThreadContext* context);
// Applies the entry to the port unless it holds it already (then only the
// sync check), then waits the measurement time. 1 the time has passed.
int MeasureThreadConfigurationSet(MeasureThreadContext* context);

// 6. RF values -------------------------------------------------------------------

// Reads the lock state and, locked, the edition's measurement row; judges it
// for plausibility, clears what is not valid and stamps the time. 1 stored,
// 0 a read given up.
int MeasureThreadGetRfValues(MeasureThreadContext* context);
// The plausibility tests of a locked reading (ringItems: the number of ring
// items of the measurement cell in column k of the entry's row). A failing
// test makes the reading unlocked (carrierLocked 2; IP ipDataType 0).
void MeasureCheckPlausibility(RfResults& results, const ConfigurationEntry& entry,
                              const QvxInstrument& instrument,
                              const std::function<int(int column)>& ringItems);
// Clears the values of a reading that is not locked.
void MeasureClearUnlockedResults(RfResults& results);
// 1 when the reading counts as locked in this edition.
int MeasureResultsLocked(const RfResults& results);

// 7. The measurement table row ---------------------------------------------------

// Called with Measure.lock held.
void MeasureThreadWriteToTable(MeasureThreadContext* context);
void MeasureThreadSetLogClassColor(int row, int column, int logClass);

// 8. Files and the repetition on error --------------------------------------------

// Called without Measure.lock (the files may wait on their disk): the files,
// a new log list, and the working copy of the entry written back into the
// thread's list.
void MeasureThreadWriteToFile(MeasureThreadContext* context);
// 1 measure the same entry again; 0 go on. Called without Measure.lock.
int MeasureThreadRepeatMeasurement(MeasureThreadContext* context);
// Whether the readings of an entry show an error in this edition: a lost
// lock, a value beyond its limit or a log entry of class alarm, warning or
// info. A limit that is not a finite number counts every value as beyond it;
// without limits (instrument.currentLimits none) no value is beyond one.
bool MeasureEntryHasError(const RfResults& results, const ConfigurationEntry& entry,
                          const QvxInstrument& instrument, int worstLogClass);
