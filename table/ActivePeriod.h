#pragma once

// The active period of an entry in its text form "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59"
// and the overlap test of two periods. Pure functions, safe on any thread.

#include <string>

#include "ConfigurationEntry.h"

// The text form: the codes of the set days, comma-separated, a blank, then
// "%02d:%02d-%02d:%02d". A period without any day (which the editor never
// makes) is written "-- HH:MM-HH:MM", which parses back to no day.
std::string ApsToString(const Aps& aps);

// Parses the text form into aps. The day codes are taken in groups of two
// letters and a separator until a separator is a blank; pairs that are no day
// code are skipped. The four window numbers follow at fixed positions and are
// stored as they read, without a range check. A text that is too short for
// this form sets the missing window numbers to -1, which no range accepts.
// Returns 1 when the text had the whole form, else 0.
int StringToAps(const std::string& text, Aps* aps);

// 1 when the window's hours lie in 0..23 and its minutes in 0..59.
int ApsWindowInRange(const Aps& aps);

// 1 when the two periods share a weekday and their windows share a minute.
int ApsInSameTime(const Aps& a, const Aps& b);
