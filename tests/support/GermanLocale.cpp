/*
 * Points the C library at the build's own locale folder and switches the process to German, or
 * keeps a reason when a step fails.
 */
#include "GermanLocale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

GermanLocale::GermanLocale() {
    // Built by the build (MakeGermanLocale.cmake), which wrote down why
    // where it could not.
    const std::string folder = ORVANE_TEST_LOCALE_DIR;
    std::ifstream failure(folder + "/failure.txt", std::ios::binary);
    if (failure) {
        failure_ =
            "the build could not make the German locale: " +
            std::string(std::istreambuf_iterator<char>(failure), std::istreambuf_iterator<char>());
        return;
    }
    if (!std::filesystem::exists(folder + "/de_DE.UTF-8")) {
        failure_ = "the build made no German locale in " + folder;
        return;
    }
    // Must come before setlocale, which searches LOCPATH for the locale.
    setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        unsetenv("LOCPATH");
        failure_ = "setlocale refused de_DE.UTF-8 of " + folder;
        return;
    }
    active_ = true;
}

GermanLocale::~GermanLocale() {
    // Runs even when activation failed, and sets "C" rather than whatever locale was active
    // before.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}
