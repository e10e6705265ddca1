#pragma once

// Runs another program to its end and keeps what it wrote: for the checks
// with tools that nobody here wrote (snmpget, snmpwalk, snmpset) and for a
// program's own exit status and messages.

#include <string>
#include <vector>

struct ProgramOutput {
    int status = -1;  // exit status; 128 plus the signal when killed
    std::string out;
    std::string err;
};

// Runs path with args (no shell) and exactly the given environment, and
// waits for its end: the programs run so end by themselves (the SNMP tools
// within their own time-out), and on a busy machine any limit of real time
// short of the test's own would turn a slow end into a failure. limitMs
// above 0 kills it after that many real milliseconds.
ProgramOutput RunProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment, int limitMs = 0);
