#pragma once

// The rule a number written as text takes, wherever the operator writes
// one: typed into a numeric cell or field of the window, or into a settings
// file edited by hand. Taken whole or not at all: blanks around it, an
// optional sign and digits; a real may have a point with decimals and an
// exponent ("1e3"). The point is the only decimal mark, as in every number
// the program writes: "177,5" is refused rather than read as 1775 or as
// 177.5 (to many a comma separates thousands). An integer must fit an int.

#include <string>

// Why a text is no number of its kind; NUMBER_TAKEN when it is one.
enum class NumberRefusal {
    NUMBER_TAKEN,
    EMPTY,         // nothing but blanks
    BLANKS,        // a blank inside
    NOT_WHOLE,     // an integer written with a point, a comma or an exponent
    COMMA,         // a real with a decimal comma
    NOT_A_NUMBER,  // anything else that is no number
    INT_RANGE,     // an integer beyond an int
    TOO_LARGE,     // a real beyond a double
};

// Reads text as an integer (integer true) or a real into value, which it
// writes only when the number is taken.
NumberRefusal ReadNumberText(const std::string& text, bool integer, double& value);

// The reason as the operator reads it, one sentence; holder names what
// takes the number ("cell", "line"). Empty for NUMBER_TAKEN.
std::string NumberRefusalReason(NumberRefusal refusal, const std::string& holder);
