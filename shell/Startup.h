#pragma once

// The program's life from start to end, shared by the seven programs.
int OrvaneMain(int argc, char** argv);
