#pragma once

// Failures of the test's choosing on the output files' system calls, through
// the file seam of the output files (SetFileFaultQuery): the open, write,
// read, cut-back or removal of every file whose name holds a text fails with
// an error number, comes short, or hangs until the test lets it go, until
// the fault is healed. Every call asked about is kept, so that a test can count the
// attempts. One object at a time; it installs the seam while it lives.

#include <cstddef>
#include <functional>
#include <string>

#include "OutputFiles.h"

class InjectedFaults {
  public:
    InjectedFaults();
    // Heals every fault first, so that no call stays hung.
    ~InjectedFaults();
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;

    // The calls fail with error; the first `passing` of them go through as
    // they are.
    void Fail(FileCall call, const std::string& nameHolds, int error, int passing = 0);
    // The next `times` calls (writes or reads) after the first `passing` take
    // at most `bytes` bytes: a share that took part of a record, or a read
    // that comes short.
    void Shorten(FileCall call, const std::string& nameHolds, std::size_t bytes, int times = 1,
                 int passing = 0);
    // The calls wait until the fault is healed, then go through: a disk that
    // stops answering.
    void Hang(FileCall call, const std::string& nameHolds);
    // Ends every fault whose text is nameHolds; hung calls go on.
    void Heal(const std::string& nameHolds);
    // Calls `seen` (on the calling thread, before the call is answered)
    // whenever such a call is asked, until healed: a look at the disk at
    // that moment.
    void Watch(FileCall call, const std::string& nameHolds, std::function<void()> seen);

    std::size_t Calls(FileCall call, const std::string& nameHolds) const;
    // The calls hanging right now, and a wait (at most limitMs of real time)
    // until at least one does.
    std::size_t Hanging() const;
    bool WaitForHanging(int limitMs) const;
};
