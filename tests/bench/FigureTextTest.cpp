// A figure beside its target keeps the decimals that tell it from the
// target: rounded to the target's own precision, a miss by a hair would read
// as the target itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FigureText.h"

using benchfigures::FigureText;

TEST(FigureText, ShowsAsManyDecimalsAsTheTargetNeeds) {
    struct Case {
        double figure;
        double target;
        int decimals;
        bool sign;
        const char* text;
    };
    const Case cases[] = {
        {97.84, 95.0, 1, false, "97.8"},   // far from the target: its own precision
        {94.96, 95.0, 1, false, "94.96"},  // "95.0" would stand on the target
        {94.9999, 95.0, 1, false, "94.9999"}, {95.04, 95.0, 0, false, "95.04"},  // "95" would too
        {95.0, 95.0, 1, false, "95.0"},  // on the target is on the target
        {49.996, 50.0, 2, false, "49.996"},   {0.2123, 1.0, 3, false, "0.212"},
        {4.996, 5.0, 2, true, "+4.996"},      {-0.31, 5.0, 2, true, "-0.31"},
        {110.04, 110.0, 1, false, "110.04"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FigureText(c.figure, c.target, c.decimals, c.sign), c.text)
            << c.figure << " against " << c.target;
    }
}

TEST(FigureText, AFigureAHairBelowItsTargetStillReadsBelowIt) {
    // Some fifteen decimals down: the figure's digits, not the target's.
    const double target = 95.0;
    const std::string text = FigureText(94.99999999999999, target, 1);
    EXPECT_LT(std::strtod(text.c_str(), nullptr), target) << text;
}
