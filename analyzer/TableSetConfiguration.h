#pragma once

// Applying one row of the table to its analyzer port outside the cycles, so
// that the operator can look at a channel on the instrument: a thread of its
// own opens a session, makes the port's type fit the entry (IP edition: the
// IP-to-ASI transcoding), runs the whole port reconfiguration for the entry
// and marks the row's status cell green (applied) or red (given up).
//
// Two modes, named by the status column the row's pictures go to:
//   2  from the configuration table (program configuring or ready, online):
//      the table takes no input meanwhile, every other row's status cell
//      shows white, and the table is checked afterwards;
//   1  from the measurement table while the cycles are paused or stopped:
//      only the row's own cell changes.
// In both the panel's command buttons are dimmed while the row is applied.

inline constexpr int SET_CONFIGURATION_FROM_CONFIGURATION_TABLE = 2;
inline constexpr int SET_CONFIGURATION_FROM_MEASUREMENT_TABLE = 1;

// What the table's events call for a click on row (1-based) of the table
// in use, after their own tests of the program state and the user's rights.
// Under Measure.lock: a row already being applied (Table.requestedRow not
// 0) makes it do nothing, so that a second click starts no second thread;
// from the measurement table the Abort button in the status bar refuses it
// with a message box. Otherwise it stores the row in Table.requestedRow and
// starts TableSetConfigurationThread. 1 when a thread was started.
int TableStartSetConfiguration(int row, int statusColumn);

// The thread routine; arg is the status column as text, "2" or "1". It
// applies Table.requestedRow and clears it as its very last step, so a
// request that is 0 again means the thread no longer touches anything.
void TableSetConfigurationThread(const char* arg);
