#pragma once

// The callbacks of the main panel's buttons, fields, rings and timers (and
// of the active-period editor's quit, undo, redo and new-table buttons),
// the panel callback of both panels, and the end of the session. They run
// on the user-interface thread, test the program state and the user's
// rights, and hand every operation that talks to the instrument or waits
// to a thread of its own.
//
// Rights come from GetQvxUserMode: an administrator command is allowed
// below USER_MODE_OPERATOR, an operator command below USER_MODE_USER. A
// refused command shows its message box and does nothing else.
//
// Contents
//   1. Registering the callbacks, the end of the session
//   2. Run control: run, pause, configuration mode, error abort, quit
//   3. Connection fields and the analyzers' MAC fields
//   4. File and run settings
//   5. Router settings and the IP-to-ASI rings
//   6. Undo, redo, new table
//   7. Timers and the panel callback

// 1. Registering, the end of the session -------------------------------------

// Registers the callbacks below by their resource names.
void RegisterMainPanelCallbacks();

// The end of the session, before the panels are discarded: every popup is
// answered as closed (and every later one at once), a running activation
// gives up, the cycles end with their output files flushed and closed
// (keeping the recovery state that a restart after a reboot needs), and the
// threads that write to the panels have ended; no wait is without a limit.
// A thread stuck past its limit (in a request, or in a write to a disk that
// stopped answering) is left behind, and for it the session stays ending
// (Measure.endingSession) until the next start-up.
// Main thread; called by teardown after the event loop has returned.
void EndSession();

// 2. Run control ----------------------------------------------------------------

int onRun(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onPause(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onConfigurationMode(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
int onErrorAbort(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int onQuit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// 3. Connection fields --------------------------------------------------------

int onIpChange(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2);
int onCommunityChange(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
int onRouterIpChange(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int onRouterCommunityChange(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
int onAnalyzerMacChange(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);

// 4. File and run settings ----------------------------------------------------

int onFolder(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onFileMode(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2);
int onFileLimit(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int onLogging(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);
int onExtraSwitchingTimeChange(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
int onRecoverMode(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int onAutoResume(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int onLoad(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onSave(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// 5. Router settings, IP-to-ASI rings -----------------------------------------

int onRouter(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onRouterOutputChange(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int onPort(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int onRingIp(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// 6. Undo, redo, new table ----------------------------------------------------

int onUndoTable(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int onRedoTable(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int onNewTable(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2);

// 7. Timers, the panel callback -------------------------------------------------

int onTitleUpdateTimer(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
int onQuitTimer(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
// The auto-resume countdown while the cycles wait: every tick of TIMER_RESUME
// moves NUMERICSLIDE_RESUME by 100 / (2 m) for m minutes (RING_RESUME), in
// whole ticks, and the tick after the slide is full starts AutoResumeThread.
int onResumeTimer(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int onPanel(int panel, int event, void* callbackData, int eventData1, int eventData2);
// The lower part of the main panel or of the editor's panel (its row of
// buttons, the status group while the panel shows it, and the table in use
// above them) laid out for a panel of this height, as far above the bottom
// edge as in the layout the panel loads with. The panel callback calls it
// on every sizing of the window, the editor when it opens.
void KeepLowerPartAtBottom(int panel, int height);

// The refusal texts.
inline constexpr const char* kAdministratorRequired =
    "You need to be an administrator to execute this command!";
inline constexpr const char* kOperatorRequired =
    "You need to be an operator or administrator to execute this command!";
