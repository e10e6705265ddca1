/*
 * Keeps one number, the seconds between the real clock and the faked one, and hands it to a
 * started program through a file. Environment gives the variables that preload libfaketime and
 * point it at that file. The constructor, Set and Step all go through Write, so a later change
 * also reaches a program already running.
 */
#include "FakeClock.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Clock.h"

namespace {

// The sanitizer runtime this test runs under (and so the programs of its
// build), "" in a build without one.
std::string SanitizerRuntime() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // Anonymous mappings have no slash and are skipped.
        const std::size_t path = line.find('/');
        if (path == std::string::npos) {
            continue;
        }
        const std::string file = line.substr(path);
        const std::string name = std::filesystem::path(file).filename().string();
        if (name.rfind("libasan.so", 0) == 0 || name.rfind("libtsan.so", 0) == 0) {
            return file;
        }
    }
    return "";
}

}  // namespace

FakeClock::FakeClock(const std::string& folder) : file_(folder + "/faketime") {
    Write();
}

std::vector<std::string> FakeClock::Environment() const {
    const std::string library = ORVANE_FAKETIME_LIBRARY;
    EXPECT_FALSE(library.empty() || !std::filesystem::exists(library))
        << "libfaketime is missing: install the Debian package faketime";
    const std::string runtime = SanitizerRuntime();
    return {"LD_PRELOAD=" + (runtime.empty() ? library : runtime + " " + library),
            "FAKETIME_TIMESTAMP_FILE=" + file_, "FAKETIME_NO_CACHE=1", "DONT_FAKE_MONOTONIC=1"};
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
    double epoch = 0;
    ASSERT_TRUE(LocalTimeToEpoch(year, month, day, hour, minute, second, epoch));
    // Asked for 1000.0 while the real clock reads 400.3, the offset is 599.7, rounded up to 600.
    const double real =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Rounded up: the clock reads no earlier than asked.
    offset_ = static_cast<long long>(std::ceil(epoch - real));
    Write();
}

void FakeClock::Step(double seconds) {
    // Whole seconds only: 0.4 adds nothing, and -1.5 steps back by 2.
    offset_ += std::llround(seconds);
    Write();
}

void FakeClock::Write() const {
    // Replaced whole, so that the program never reads half a file.
    const std::string temporary = file_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // The sign makes libfaketime read a relative offset; zero is written as +0.
        out << (offset_ < 0 ? "" : "+") << offset_ << "\n";
    }
    std::filesystem::rename(temporary, file_);
}
