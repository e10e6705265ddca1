#pragma once

// The bytes of the output files' lines (OutputFiles.h says why they are
// fixed): the header of every file type, the line of a reading in each
// measurement type, the line of an event-log entry, and the texts of dates
// and times.

#include <cstddef>
#include <string>

#include "RfResults.h"
#include "qvxMib.h"

namespace outputfiles {

// No header is longer (the DVB-T/H one has some 420 bytes).
inline constexpr std::size_t kLongestHeader = 1024;

// The header of the file type, its blank line included; nullptr for a type
// that has none.
const char* HeaderOf(int fileType);
// value with at least width digits, zeros in front ("%.Nd").
std::string Padded(int value, int width);
// "HH:MM:SS".
std::string ClockText(int hour, int minute, int second);
// The line of these readings in the measurement file type, its line end
// included; empty for a type that has no such line (the log file's).
std::string RfLine(int fileType, const RfResults& r);
// The line of one event-log entry in the log file.
std::string LogLine(const LogEntry& entry);

}  // namespace outputfiles
