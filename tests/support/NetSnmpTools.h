#pragma once

// Net-SNMP's own command-line tools (snmpget, snmpwalk, snmpset) as checks
// that nobody here wrote: SNMPv1, numeric OIDs, no MIB files, one try of ten
// seconds, and a private folder for what they keep, so that nothing outside
// the test is read or written. A check that expects no answer, or polls an
// agent that is still starting, gives its own shorter wait first in args
// ({"-t", "1", ...}): the later option wins.

#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TempFolder.h"

class NetSnmpTools {
  public:
    NetSnmpTools();

    // tool: "snmpget", "snmpwalk", "snmpset"; args follow the common options.
    ProgramOutput Run(const std::string& tool, std::vector<std::string> args) const;

  private:
    TempFolder folder_;
    std::vector<std::string> environment_;
};

// The lines of a tool's output, without their line ends.
std::vector<std::string> Lines(const std::string& text);
