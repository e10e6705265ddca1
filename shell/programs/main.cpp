#include "Startup.h"

int main(int argc, char** argv) {
    return OrvaneMain(argc, argv);
}
