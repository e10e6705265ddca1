/*
 * Turns EDITION into a program name taken from the build's macros, and reads the expected edition
 * from the environment.
 */
#include "TestEdition.h"

#include <cstdlib>

#include "Edition.h"

std::string TestProgramName() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return ORVANE_PROGRAM_R;
        case EDITION_DVB_T2:
            return ORVANE_PROGRAM_U;
        case EDITION_DVB_S:
            return ORVANE_PROGRAM_S;
        case EDITION_DVB_TH:
            return ORVANE_PROGRAM_T;
        case EDITION_J83:
            return ORVANE_PROGRAM_C;
        case EDITION_IP:
            return ORVANE_PROGRAM_I;
        case EDITION_BASIC:
            return ORVANE_PROGRAM_A;
        default:
            return "orvane";
    }
}

char ExpectedTestEdition() {
    const char* edition = std::getenv("ORVANE_TEST_EDITION");
    // Only a value of exactly one character counts: "S" gives 'S', while "ST" or an empty value
    // gives 0. Testing edition[0] first keeps edition[1] within the string.
    return edition != nullptr && edition[0] != '\0' && edition[1] == '\0' ? edition[0] : '\0';
}
