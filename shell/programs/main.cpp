#include "Startup.h"

int main(int argc, char** argv) {
    // The seam of the window: the Qt view's factory goes here as the second
    // argument (it creates the application and the view that mirrors the
    // user-interface model). Without one the program runs headless.
    return OrvaneMain(argc, argv);
}
