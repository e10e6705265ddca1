#include "GermanLocale.h"

#include <clocale>
#include <cstdlib>

#include "ProgramRun.h"

GermanLocale::GermanLocale() {
    const ProgramOutput made = RunProgramCapturing(
        "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", folder_ / "de_DE.UTF-8"},
        {"PATH=/usr/bin:/bin"});
    if (made.status != 0) {
        failure_ = "localedef failed: " + made.err;
        return;
    }
    setenv("LOCPATH", folder_.path().c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        unsetenv("LOCPATH");
        failure_ = "setlocale refused de_DE.UTF-8";
        return;
    }
    active_ = true;
}

GermanLocale::~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}
