// What the tests that run the program's cycles share: the recovery statuses
// the program sets while it runs, and the measurement files it leaves behind.

#pragma once

#include <string>
#include <vector>

// A MeasureHooks.setRecoverAfterRebootStatus that records every status it is
// given, and the statuses recorded so far.
void RecordRecoverStatus(int status);
std::vector<int> RecoverStatuses();
void ClearRecoverStatuses();

// The lines after the two header lines of the measurement files of a folder,
// and whether every file ends with a whole line (an empty one does not).
struct CsvLines {
    int data = 0;
    bool whole = true;
};
CsvLines ReadMeasureFiles(const std::string& folder);

// The operator's road to running cycles on the headless main panel, from the
// operator's own thread: once the window is there, the measurement folder,
// Connect, RecordRecoverStatus in place of the hook start-up installed,
// Logging on, Run, and the wait until the files hold two lines. The number
// of lines then (-1 when they did not come), and in `stateAfterConnect` the
// state the connect left.
int RunCyclesWithLogging(const std::string& output, int& stateAfterConnect);

// An instrument of one DVB-T2 analyzer with the given number of ports, whose
// LEDs answer at once.
std::string SessionEndScenario(int ports);
