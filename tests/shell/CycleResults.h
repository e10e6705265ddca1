// What the tests that run the program's cycles share: the recovery statuses
// the program sets while it runs, and the measurement files it leaves behind.

#pragma once

#include <string>
#include <vector>

#include "TempFolder.h"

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

// One run of the program in the test's process as its programs start it
// (headless, OrvaneMain) against the simulated instrument at `address`: a
// registry folder of its own and the instrument's address while it lives,
// the recovery statuses recorded so far cleared, the window of an earlier
// run forgotten, and the session's end watch started (before the test's
// threads, so that SIGTERM reaches the program only through it).
class HeadlessRun {
  public:
    explicit HeadlessRun(const std::string& address);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;
    // Whether the watch started.
    bool Watching() const { return watching_; }

  private:
    TempFolder registry_;
    bool watching_ = false;
};

// An instrument of one DVB-T2 analyzer with the given number of ports, whose
// LEDs answer at once.
std::string SessionEndScenario(int ports);
