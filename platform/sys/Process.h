#pragma once

// Starting and ending another program (the log viewer). A program is started
// by its path with an argument vector, never through a shell, so no argument
// can change what runs.

#include <string>
#include <vector>

// Starts path with the given arguments (argument 0 is the path itself; args
// follow it). Returns the process id, or -1 when the program could not be
// started (missing file, not executable, no resources).
int StartProgram(const std::string& path, const std::vector<std::string>& args);

// True while the started program runs; a program that has ended is reaped.
bool ProgramIsRunning(int pid);

// Ends a started program: asks it to end (SIGTERM), and kills it when it is
// still there after graceMs real milliseconds. Returns true when it is gone.
bool EndProgram(int pid, int graceMs = 2000);
