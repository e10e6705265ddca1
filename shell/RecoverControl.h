#pragma once

// The restart after a reboot. For as long as cycles exist, this run keeps a
// recover file (a full settings file of the running configuration) in the
// program folder and a value under the registry's Run key whose data is the
// command line that starts the program again with that file and the run
// state; the same command line goes into an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart, ~/.config/autostart), which is what really
// starts the program when the desktop session comes back. Started so, with
// exactly two arguments, the program runs RecoverThread: it loads the file,
// connects, gives the operator 12 s to object and starts the cycles again,
// running or paused as the recover mode says.
//
// Names, formed from the edition word, the instrument's address (three
// digits per number) and the run's session stamp:
//   file   <program folder>/Recover_DvbT2_192-168-001-020_2009-03-14_06-05-07123.cfg
//   value  Tarvik Orvane DvbT2 (192-168-001-020) 2009-03-14_06-05-07123
//   data   "<program folder>/<program>" "<recover file>" 1
//   entry  tarvik-orvane-DvbT2-192-168-001-020-2009-03-14_06-05-07123.desktop
// An address that is not a dotted IPv4 address forms them as 0.0.0.0, so
// that nothing from outside reaches a file name.
//
// Only a file of the program folder with a "Recover_*.cfg" name is ever
// removed, never a path that registry data or the command line names.
//
// Contents
//   1. Start-up and the recovery status
//   2. The recovery thread and the cycle start it shares with the run button
//   3. The Run key's values
//   4. Names, for the shell and for tests

#include <functional>
#include <string>

// 1. Start-up and the recovery status -------------------------------------------

// Recover.recoverMode := RECOVER_RESTORE_LAST_STATE; the session stamp from
// the time of day. Called once at start-up.
void Init_RecoverControl();

// Takes the program's name from argv[0] and, for exactly two arguments (the
// recover file and the run state), starts RecoverThread. Returns 1 when the
// thread was started.
int StartRecoveryFromCommandLine(int argc, char** argv);

// Removes this run's recover file, registry value and autostart entry; for
// RECOVER_STATUS_RUNNING or RECOVER_STATUS_PAUSED writes them anew with the
// current settings and table. A recover file that cannot be saved leaves the
// value and the entry unwritten, so that no restart names a missing or stale
// file. Any thread; calls are serialised. Installed as the engine's hook.
void SetRecoverAfterRebootStatus(int status);

// 2. The recovery thread ---------------------------------------------------------

// Thread procedure; Recover.recoverFile and Recover.recoverStatus are set
// before. Returns when the cycles have been started (or given up).
void RecoverThread();

// The one cycle start that may be on its way: the run button's and the
// recovery's both claim it before they start StartMeasurement and release it
// when it has returned. 1 when claimed, 0 when a start is already on its way
// (then the caller does nothing). The recovery claims it before it enables
// the run button again at the end of its grace period.
int ClaimCycleStart();
void ReleaseCycleStart();
// 1 while a claimed start is on its way.
int CycleStartClaimed();

// How the recovery starts the cycles, StartMeasurement, run on the recovery
// thread; tests put a recorder in its place.
extern std::function<void()> RecoverStartCyclesHook;

// 3. The Run key's values --------------------------------------------------------

inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// After a recovery that does not lead to cycles: finds the value of this
// program whose data names exactly this recover file and offers to remove it
// (Yes also removes the file, when it is one of the program folder's recover
// files, and the autostart entry).
void CheckRelatedRegValue(const std::string& file);
// Deletes one value of the Run key and the autostart entry of that name.
void DeleteRegKeyValue(const std::string& valueName);

// 4. Names -----------------------------------------------------------------------

// "TsRouter", "DvbT2", "DvbS", "DvbTH", "J83", "IP", "Basic".
const char* RecoverEditionWord();
// The names this run forms now from Qvx.agentAddress and the session stamp.
std::string RecoverFilePath();
std::string RecoverValueName();
// The command line of the value for a status.
std::string RecoverCommandLine(int status);
// The folder of the autostart entries and the entry of a value name ("" when
// the name is not one that this program forms).
std::string AutostartFolder();
std::string AutostartEntryPath(const std::string& valueName);
// The recover file that the value's data names ("" when it names none).
std::string RecoverFileOfCommandLine(const std::string& data);
// Whether text is a session stamp "dddd-dd-dd_dd-dd-ddddd".
bool IsSessionStamp(const std::string& text);
