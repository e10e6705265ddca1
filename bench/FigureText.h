#pragma once

// A benchmark's figure as it is printed beside its target: with as many
// decimals as it takes for the printed figure to stand on the same side of
// the target as the figure itself. Rounded to the target's own precision, a
// ratio of 94.96% against a target of 95% would read "95.0%" beside the
// word MISSED.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchfigures {

inline int Side(double value, double target) {
    return (value > target) - (value < target);
}

// The figure with at least `decimals` decimals; a sign in front when
// `sign` is set.
inline std::string FigureText(double figure, double target, int decimals, bool sign = false) {
    char text[64];
    for (;; ++decimals) {
        std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, figure);
        // Seventeen decimals tell any two doubles of a figure's size apart.
        if (decimals >= 17 || Side(std::strtod(text, nullptr), target) == Side(figure, target)) {
            return text;
        }
    }
}

inline const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace benchfigures
