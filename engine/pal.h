#pragma once

// Step timing: the time each step of a measured entry took, stamped into the
// slots of the record `Pal`. Nothing shows, stores or sends the slots; they
// are there to be looked at in a debugger. Every measurement thread stamps
// the same record, so it carries a lock of its own: a stamp never tears, and
// a reader sees whole values.
//
// Slots (each the time since the previous stamp): 0 and 1 the port
// reconfiguration up to its stop-and-log step and its settling wait, 2 and 3
// the settling wait itself, 4 the rest of the configuration step, 5 the
// measurement time, 6 the RF values, 7 waiting for Measure.lock, 8 the table
// row, 9 to 11 the sub-agent's steps, 12 the rest of the sub-agent update,
// 13 releasing Measure.lock and the files, 14 the return from the results
// step, 15 the repetition test.

#include <array>
#include <mutex>
#include <string>

inline constexpr int kPalSlots = 16;
// The alias is cut to this length - 1 characters.
inline constexpr std::size_t kPalAliasLength = 500;

struct PalRecord {
    std::mutex lock;            // guards every field below
    double cycleStartTime = 0;  // seconds of the monotonic clock
    double stepStartTime = 0;
    double lastStepTime = 0;
    std::string alias;
    std::array<double, kPalSlots> stepTimes{};
};

extern PalRecord Pal;

// The start of an active entry's steps: cycle and step start := now, the
// alias of the entry.
void Pal_BeginCycle(const std::string& alias);
// Slot := now - the previous stamp; the previous stamp := now. A slot
// outside 0..15 only moves the previous stamp.
void Pal_GetStepProcessingTime(int slot);
// Called after every entry; writes nothing.
void Pal_AppendResultsToFile();
// A copy of the slots, whole.
std::array<double, kPalSlots> Pal_StepTimes();
