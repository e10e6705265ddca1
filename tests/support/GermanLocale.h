#pragma once

// Puts the whole process under a German locale (decimal comma, German day and
// month names) for the lifetime of the object, and back to "C" after it. The
// build makes the locale with localedef into a folder of its own, once, so
// that the tests need no locale installed on the machine and wait for no
// localedef of their own.
//
//   GermanLocale german;
//   ASSERT_TRUE(german.Active()) << german.Failure();

#include <string>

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
    bool active_ = false;
    std::string failure_;
};
