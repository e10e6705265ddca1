#pragma once

// The computer's clock as a started program sees it, stepped by the test as
// the network time or an operator steps a site computer's clock: libfaketime
// preloaded into the program reads the clock's offset from a file of the
// test's at every look (the realtime clock only: the monotonic clock, and so
// every wait, stays as it is). The test's own clock is not touched.

#include <string>
#include <vector>

class FakeClock {
  public:
    // The offset file in folder, holding no offset yet.
    explicit FakeClock(const std::string& folder);

    // What a started program's environment needs: LD_PRELOAD (the sanitizer
    // runtime of this build first, which insists on coming first, then
    // libfaketime) and libfaketime's settings. Fails the test when
    // libfaketime is not installed (scripts/packages.txt).
    std::vector<std::string> Environment() const;
    // The program's clock reads the local date and time now and runs on
    // from there (the program has the test's time zone).
    void Set(int year, int month, int day, int hour, int minute, int second);
    // Steps the program's clock by seconds (negative: back).
    void Step(double seconds);

  private:
    void Write() const;

    std::string file_;
    long long offset_ = 0;  // seconds ahead of the real clock
};
