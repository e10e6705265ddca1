#include "Startup.h"

#include <cstdio>

#include "Edition.h"

int OrvaneMain(int argc, char** argv) {
    (void)argc;
    // The panels and the modules behind them are not part of this build yet,
    // so the program says what it is and ends without pretending to run.
    std::fprintf(stderr, "%s: edition '%c'; the user interface is not built yet.\n",
                 argc > 0 ? argv[0] : "orvane", EDITION);
    return 0;
}
