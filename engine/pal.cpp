/*
 * Turns successive clock readings into step durations in one shared record; beginning a cycle sets
 * the reading that the first step is measured from.
 */
#include "pal.h"

#include "Clock.h"

PalRecord Pal;

void Pal_BeginCycle(const std::string& alias) {
    const double now = ClockSeconds();
    std::lock_guard<std::mutex> guard(Pal.lock);
    Pal.stepStartTime = now;
    Pal.cycleStartTime = now;
    Pal.alias = alias.substr(0, kPalAliasLength - 1);
}

void Pal_GetStepProcessingTime(int slot) {
    // Read before locking, so a wait for the lock counts towards the next step; readings of 10.0
    // then 10.5 store 0.5.
    const double now = ClockSeconds();
    std::lock_guard<std::mutex> guard(Pal.lock);
    Pal.lastStepTime = now;
    if (slot >= 0 && slot < kPalSlots) {
        Pal.stepTimes[static_cast<std::size_t>(slot)] = Pal.lastStepTime - Pal.stepStartTime;
    }
    Pal.stepStartTime = Pal.lastStepTime;
}

void Pal_AppendResultsToFile() {}

std::array<double, kPalSlots> Pal_StepTimes() {
    std::lock_guard<std::mutex> guard(Pal.lock);
    return Pal.stepTimes;
}
