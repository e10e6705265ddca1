#pragma once

// The writers of measurement results into the measurement table in use:
// each sets one cell (column first, row second, 1-based) and colours it
// against optional limits or against the value the cell showed before, so
// that results out of their limits and results that changed since the last
// cycle stand out. The measurement threads call them under Measure.lock,
// which also covers the reads of the previous value.

#include <cstdint>

#include "MeasureFloat.h"

// A limit pointer may be null: no such limit. Limits are inclusive.

// "NAN" in alarm red when the instrument reported no number; otherwise the
// number (or ">x"/"<x" with `precision` decimals when it marked the reading
// as lying beyond it), alarm red outside the limits, valid green inside.
void SetTableMeasureFloat(int column, int row, const double* low, const double* high,
                          MeasureFloat value, int precision);
void SetTableFloat(int column, int row, const double* low, const double* high, double value);
void SetTableInt32(int column, int row, const std::int32_t* low, const std::int32_t* high,
                   std::int32_t value);
// Valid green when the cell held the same number or the no-value mark 100000,
// change red otherwise.
void SetTableUint32(int column, int row, std::uint32_t value);
// Ring item `index`: change red for item 0 (no valid value) and for a
// change from a valid item, valid green otherwise.
void SetTableRing(int column, int row, int index);
// An SNMP truth value: 1 "Ok" in valid green, 2 "Lost" in change red, any
// other "---" with the colour left as it was.
void SetTableTruthValue(int column, int row, int value);
