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

// Runs path with args (no shell) and exactly the given environment, and waits
// at most limitMs real milliseconds before killing it.
ProgramOutput RunProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment, int limitMs = 20000);
