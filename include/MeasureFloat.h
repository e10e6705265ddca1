#pragma once

#include <cstdint>

// One quantity that the instrument reports as a number text: the number, a
// validity flag, and two marks saying that the true value lies beyond it.
// Owned by the analyzer operations; the instrument layer decodes into it.
struct MeasureFloat {
    double value = 0;              // meaningless when valid is 0
    std::int32_t valid = 0;        // 1: a number was reported; 0: none ("NAN")
    std::int32_t greaterThan = 0;  // 1: the true value is above value
    std::int32_t lessThan = 0;     // 1: the true value is below value
};
