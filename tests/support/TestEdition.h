#pragma once

#include <string>

// The program of the edition this test program is linked with, by the name
// the build gives it ("orvane-dvbt2"): what a test passes as argv[0] and
// names its screenshots and files after.
std::string TestProgramName();

// The edition the test run says this program was linked for (ctest sets
// ORVANE_TEST_EDITION for each edition's test), 0 when it says none: a test
// compares it with EDITION to tell that the build linked the right unit.
char ExpectedTestEdition();
