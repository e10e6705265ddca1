#pragma once

// Puts the whole process under a German locale (decimal comma, German day and
// month names) for the lifetime of the object, and back to "C" after it. The
// locale is built with localedef into a private folder, so the test needs no
// locale installed on the machine.
//
//   GermanLocale german;
//   ASSERT_TRUE(german.Active()) << german.Failure();

#include <string>

#include "TempFolder.h"

class GermanLocale {
  public:
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool Active() const { return active_; }
    // Why it could not be set, when it is not active.
    const std::string& Failure() const { return failure_; }

  private:
    TempFolder folder_;
    bool active_ = false;
    std::string failure_;
};
