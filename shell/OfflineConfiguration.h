#pragma once

// The offline configuration and the disconnect: two operations that change
// the whole main window at once, each run as a thread of its own at a time
// when no cycles run.
//
// The offline configuration lets the operator prepare a table without an
// instrument: it invents eight analyzers of four ports, every port offering
// every input type of the edition, whose MAC fields the operator types, and
// a fresh "unnamed.cfg" with one default entry. It lasts until the
// disconnect.
//
// The disconnect returns the program to STATE_NO_DEVICE: after the operator
// has agreed to lose the table's entries (or, with an empty table and
// unsaved settings, has saved them or chosen not to) it empties the table,
// forgets the settings file and ends the offline configuration.
//
// One of the two runs at a time: a start while either runs (or while the
// device activation runs) does nothing, so two quick clicks start one.

// The offline configuration, in the calling thread. From STATE_NO_DEVICE
// only; ends in STATE_CONFIGURING with offline mode, or STATE_READY when
// the table check finds the table ready.
void EnableOfflineConfigurationThread();
// The disconnect, in the calling thread: asks (in a message box owned by
// Main.windowHandle), then empties the table and presents STATE_NO_DEVICE.
// Declined, nothing changes.
void BackToConfigurationErrorState();

// Start them as threads of their own (the run button without a device; the
// disconnect button, and the run button in offline mode). 1 when the thread
// started; 0 when another of these operations or the device activation
// runs, or no thread could be made.
int StartEnableOfflineConfiguration();
int StartBackToConfigurationErrorState();

// 1 from a start until the operation has ended.
int OfflineOperationRunning();
// For the end of the session: returns once no operation runs, 1, or after
// timeoutMs of program time, 0. A disconnect waits for the operator's
// answer; once the session's end has closed the popups its question ends as
// "No".
int WaitForOfflineOperation(int timeoutMs);
