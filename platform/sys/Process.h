#pragma once

// Starting and ending another program (the log viewer). A program is started
// by its path with an argument vector, never through a shell, so no argument
// can change what runs.
//
// A started program is named by a handle of our own, not by its process id:
// behind the handle the process is held by a process descriptor, so a
// program that has ended and been reaped can never be confused with another
// process that later got the same id. Handles are never reused.

#include <string>
#include <vector>

// Starts path with the given arguments (argument 0 is the path itself; args
// follow it). The program starts with no signal blocked, every signal at its
// default action and only the standard input, output and error of this
// program open. Returns a handle of 1 or more, or -1 when the program could
// not be started (missing file, not executable, no resources).
int StartProgram(const std::string& path, const std::vector<std::string>& args);

// True while the started program runs; a program that has ended is reaped,
// and its handle names nothing from then on.
bool ProgramIsRunning(int handle);

// Ends a started program: asks it to end (SIGTERM), and kills it when it is
// still there after graceMs real milliseconds. Returns true when it is gone
// (also when it had ended by itself, or the handle names nothing). The handle
// names nothing afterwards.
bool EndProgram(int handle, int graceMs = 2000);
