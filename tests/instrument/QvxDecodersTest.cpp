// The decoders of the instrument's octet-string values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GermanLocale.h"
#include "qvx.h"

namespace {

// Takes plain ints so that a case can mix hexadecimal, decimal and character values such as '-' in
// one braced list. The cast keeps the low eight bits, so a value has to lie between 0 and 255 to
// arrive unchanged.
AsnOctetString Octets(std::initializer_list<int> values) {
    AsnOctetString octets;
    for (const int value : values) {
        octets.push_back(static_cast<std::uint8_t>(value));
    }
    return octets;
}

// Copies by length and adds no terminator, so a zero byte inside the text reaches the decoder as
// an ordinary octet. The case "42", zero byte, "7" depends on this: it has to arrive as four
// octets.
AsnOctetString Text(const std::string& text) {
    return AsnOctetString(text.begin(), text.end());
}

// Success is expected with 0 in the second field; the length errors below expect the rejected
// octet count there.
constexpr FunctionStatus OK{STATUS_SUCCESS, 0};

TEST(Decoders, DateAndTimeOfSevenEightAndElevenOctets) {
    struct Case {
        AsnOctetString octets;
        DateAndTime expected;
    };
    // The year takes two octets, high one first: 0x07, 0xD9 is 7 * 256 + 217 = 2009. An eighth
    // octet fills the seventh field, and eleven octets add the offset. The offset's sign stays a
    // character code, 45 for '-' and 43 for '+', so a reader must compare it with the character
    // and not with -1 or 1.
    const std::vector<Case> cases = {
        {Octets({0x07, 0xD9, 12, 31, 23, 59, 60}), {2009, 12, 31, 23, 59, 60, 0, 0, 0, 0}},
        {Octets({0x07, 0xE6, 1, 2, 3, 4, 5, 9}), {2022, 1, 2, 3, 4, 5, 9, 0, 0, 0}},
        {Octets({0x07, 0xE6, 1, 2, 3, 4, 5, 6, '-', 5, 30}), {2022, 1, 2, 3, 4, 5, 6, 45, 5, 30}},
        {Octets({0x07, 0xE6, 1, 2, 3, 4, 5, 6, '+', 13, 0}), {2022, 1, 2, 3, 4, 5, 6, 43, 13, 0}},
        // No field is range-tested.
        {Octets({0xFF, 0xFF, 99, 0, 255, 255, 255}), {65535, 99, 0, 255, 255, 255, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts with ones everywhere, so the zeros expected for the fields that a shorter form
        // lacks must have been written by the decoder.
        DateAndTime time{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(qvx_OctstringToDAT(c.octets, time), OK);
        EXPECT_EQ(time, c.expected) << c.octets.size();
    }
    // The lengths stand around and between the accepted ones; 9 and 10 octets would hold an offset
    // that is cut short.
    for (const std::size_t length : {0U, 6U, 9U, 10U, 12U}) {
        // Ten different values, so that a single field written before the length is refused shows
        // in the comparison.
        DateAndTime time{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const DateAndTime before = time;
        EXPECT_EQ(qvx_OctstringToDAT(AsnOctetString(length, 7), time),
                  (FunctionStatus{STATUS_OCTSTRING_TO_DAT_WRONG_LENGTH,
                                  static_cast<std::int32_t>(length)}));
        EXPECT_EQ(time, before);
    }
}

TEST(Decoders, MacTextReadsBothCasesAndNeverMoreThanSixOctets) {
    struct Case {
        std::string text;
        MacAddress expected;
    };
    // All these texts have exactly seventeen characters, which is the one length accepted. Within
    // it the digits are paired in order and other characters are passed over, so the separators
    // need not stand in their usual places.
    const std::vector<Case> cases = {
        {"00:1A:2B:3C:4D:5E", {0, 26, 43, 60, 77, 94}},
        // Lower-case digits count like upper-case ones.
        {"00:1a:2b:3c:4d:5e", {0, 26, 43, 60, 77, 94}},
        {"FF:ff:0A:a0:Bc:dE", {255, 255, 10, 160, 188, 222}},
        // Seventeen digits: the pairs after the sixth go nowhere.
        {"0102030405060708F", {1, 2, 3, 4, 5, 6}},
        // Too few digits: the octets without a pair keep their value.
        {"01:02:03:-:-:-:-:", {1, 2, 3, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        // On the heap, so that a write past the six octets is caught.
        auto mac = std::make_unique<MacAddress>(MacAddress{9, 9, 9, 9, 9, 9});
        EXPECT_EQ(qvx_OctstringToMAC(Text(c.text), *mac), OK);
        EXPECT_EQ(*mac, c.expected) << c.text;
    }
    // Sixteen, eighteen and no characters. The second text holds six complete pairs, yet the
    // address must stay at its nines: the length decides before any octet is stored.
    for (const std::string& text :
         {std::string("00:1A:2B:3C:4D:5"), std::string("00:1A:2B:3C:4D:5E:"), std::string()}) {
        MacAddress mac = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(qvx_OctstringToMAC(Text(text), mac),
                  (FunctionStatus{STATUS_OCTSTRING_TO_MAC_WRONG_LENGTH,
                                  static_cast<std::int32_t>(text.size())}));
        EXPECT_EQ(mac, (MacAddress{9, 9, 9, 9, 9, 9}));
    }
}

TEST(Decoders, NumberTextReadsLikeTheCLibrary) {
    struct Case {
        std::string text;
        double expected;
    };
    // Leading blanks are skipped and the number ends at the first character that cannot continue
    // it, so "1.5E-3x" gives 0.0015. A text without a number gives 0 and still reports success; a
    // caller cannot tell "abc" from a real zero by the status.
    const std::vector<Case> cases = {
        {"474000000", 474000000},
        {"  -12.5 MHz", -12.5},
        {"+3e2", 300},
        {"1.5E-3x", 0.0015},
        {"abc", 0},
        {"", 0},
        {std::string("42\0"
                     "7",
                     4),
         42},
        {".5", 0.5},
    };
    for (const Case& c : cases) {
        // Not zero, so that the zeros expected for "abc" and for the empty text must come from the
        // decoder.
        double number = -1;
        EXPECT_EQ(qvx_OctstringToFP(Text(c.text), number), OK);
        EXPECT_DOUBLE_EQ(number, c.expected) << c.text;
    }
}

// Decimal texts of every shape the number reading treats on its own paths
// read to the very double the C library reads, bit for bit (the sign of a
// zero too).
TEST(Decoders, DecimalTextsReadToTheCLibrarysDouble) {
    // The list sits on the edges of the double format. 9007199254740992 is 2 to the power 53; the
    // next integer has no double of its own and must round as the C library rounds it. The
    // twenty-one digit integer does not fit 64 bits, 1e400 overflows to infinity, and -1e-400
    // shrinks to a zero that keeps its minus sign. The texts with an x separate hexadecimal
    // numbers from a zero followed by other characters.
    std::vector<std::string> texts = {
        "0.1",
        "-0.0",
        "0",
        "-45.19dBm",
        "1.",
        "-1.",
        "007.50",
        "1.5e3",
        "1.E2",
        "2.5E-3x",
        "9007199254740992",
        "9007199254740993",
        "-9007199254740993.5",
        "123456789012345678901",
        "0.3000000000000000444",
        "0.0000000000000000000001",
        "1.00000000000000000000001",
        "00x5",
        "0x1A",
        "-0x10",
        "1e400",
        "-1e-400",
        "4.9e-324",
        "2.2250738585072011e-308",
        "1.2.3",
        "--1",
        "-",
        "-.5",
        "inf",
        "-nan",
    };
    // Integers of up to 16 digits with the point at every place.
    std::uint64_t digits = 7;
    for (int n = 0; n < 400; ++n) {
        // Unsigned arithmetic wraps by definition, so every run yields the same sequence and a
        // failing text can be reproduced.
        digits = digits * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift runs from 11 to 50 bits, leaving between 53 and 14 bits: values below 2 to the
        // power 53, with at most 16 digits, down to values of at most five digits.
        std::string text = std::to_string(digits >> (n % 40 + 11));
        // The remainder is taken of the size plus one, so the point can also stand before the
        // first digit or behind the last. With "12345", n = 3 gives "123.45" and n = 5 gives
        // "12345.".
        text.insert(static_cast<std::size_t>(n) % (text.size() + 1), ".");
        texts.push_back(n % 3 == 0 ? "-" + text : text);
    }
    for (const std::string& text : texts) {
        double number = -1;
        EXPECT_EQ(qvx_OctstringToFP(Text(text), number), OK);
        // strtod follows the locale in force, so this reference is right only while the decimal
        // separator is a point.
        const double expected = std::strtod(text.c_str(), nullptr);
        // Compared apart from the value, because -0.0 and 0.0 are equal to each other.
        EXPECT_EQ(std::signbit(number), std::signbit(expected)) << text;
        // A NaN is not equal even to itself, so it needs a check of its own.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(number)) << text;
        } else {
            EXPECT_EQ(number, expected) << text;
        }
    }
}

TEST(Decoders, MeasuredValueMarkersAndValidity) {
    struct Case {
        std::string text;
        double value;
        int valid;
        int greaterThan;
        int lessThan;
    };
    // The fraction .9999 marks "greater than" and drops out: "1.9999E-7" gives 1E-7. The fraction
    // .1111 marks "less than" and adds one to the signed integer part before the exponent applies:
    // "3.1111E-7" gives 4E-7, and "-3.1111" gives -3 + 1 = -2. In "12.99995" the digit behind the
    // mark survives as the second decimal, giving 12.05. Blanks inside a number are passed over.
    const std::vector<Case> cases = {
        {"-45.2 dBm", -45.2, 1, 0, 0},  {"1.9999E-7", 1.0E-7, 1, 1, 0}, {"12.9999", 12.0, 1, 1, 0},
        {"12.99995", 12.05, 1, 1, 0},  // the first occurrence counts, wherever it stands
        {"0.1111E-9", 1.0E-9, 1, 0, 1}, {"3.1111E-7", 4.0E-7, 1, 0, 1}, {"-3.1111", -2.0, 1, 0, 1},
        {"-51.1111", -50.0, 1, 0, 1},   {"1 2 . 5", 12.5, 1, 0, 0},     {"", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // No expected field is -1, so each of the four must be written for every text, plain
        // values included.
        MeasureFloat measured{-1, -1, -1, -1};
        EXPECT_EQ(qvx_OctstringToMF(Text(c.text), measured), OK);
        // The tolerance is relative, since the values range from 1E-9 to 50. For an expected 0 it
        // is 0 as well, so that case must match exactly.
        EXPECT_NEAR(measured.value, c.value, std::fabs(c.value) * 1e-12) << c.text;
        EXPECT_EQ(measured.valid, c.valid) << c.text;
        EXPECT_EQ(measured.greaterThan, c.greaterThan) << c.text;
        EXPECT_EQ(measured.lessThan, c.lessThan) << c.text;
    }
    // The letters count in either case, behind a sign or digits and with blanks between them. The
    // status stays a success; only the valid field tells that there is no value.
    for (const char* text : {"NAN", "nan", "NaN", "-nAn dB", "12 N A N"}) {
        MeasureFloat measured{};
        EXPECT_EQ(qvx_OctstringToMF(Text(text), measured), OK);
        EXPECT_EQ(measured.valid, 0) << text;
    }
    // An integer beyond 64 bits before the "too low" mark reads as the
    // largest one, without the added one overflowing it.
    MeasureFloat huge{};
    EXPECT_EQ(qvx_OctstringToMF(Text("99999999999999999999.1111"), huge), OK);
    EXPECT_DOUBLE_EQ(huge.value, 9223372036854775807.0);
    EXPECT_EQ(huge.lessThan, 1);
}

TEST(Decoders, PortCapabilityBits) {
    struct Case {
        AsnOctetString octets;
        PortCapability expected;  // slot 3 is never written: it stays 7
    };
    // In the first octet 0x84 sets bits 0x80 and 0x04 for slots 0 and 4, and 0x53 sets the four
    // bits of slots 1, 2, 5 and 6. Bits 0x20 and 0x08 there, and 0x08, 0x02 and 0x01 in the second
    // octet, go nowhere. With one octet, slots 7 to 11 are still written, as zeros.
    const std::vector<Case> cases = {
        {Octets({0x84}), {1, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0, 0}},
        {Octets({0xFF}), {1, 1, 1, 7, 1, 1, 1, 0, 0, 0, 0, 0}},
        {Octets({0x00, 0xFF}), {0, 0, 0, 7, 0, 0, 0, 1, 1, 1, 1, 1}},
        {Octets({0x53, 0x04}), {0, 1, 1, 7, 0, 1, 1, 0, 0, 0, 0, 1}},
        {Octets({0x28, 0x0B}), {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}},  // bits that are not read
    };
    for (const Case& c : cases) {
        PortCapability slots;
        // Seven is neither 0 nor 1, so it shows which slots the decoder has written.
        slots.fill(7);
        EXPECT_EQ(qvx_OctstringToAPC(c.octets, slots), OK);
        EXPECT_EQ(slots, c.expected);
    }
    for (const std::size_t length : {0U, 3U}) {
        PortCapability slots;
        slots.fill(7);
        EXPECT_EQ(qvx_OctstringToAPC(AsnOctetString(length, 0xFF), slots),
                  (FunctionStatus{STATUS_OCTSTRING_TO_APC_WRONG_LENGTH,
                                  static_cast<std::int32_t>(length)}));
        EXPECT_EQ(slots[CAP_ASI], 7);
    }
}

TEST(Decoders, PortStateBits) {
    PortStateBits bits;
    bits.fill(7);
    // Two octets are required, but only the first one counts: the 0xFF behind 0x81 leaves no trace
    // in the eight slots.
    EXPECT_EQ(qvx_OctstringToAPSB(Octets({0x81, 0xFF}), bits), OK);
    EXPECT_EQ(bits, (PortStateBits{1, 0, 0, 0, 0, 0, 0, 1}));
    // The array still holds the previous result, so slots 0 and 7 must go back from 1 to 0;
    // setting the ones alone would not be enough.
    EXPECT_EQ(qvx_OctstringToAPSB(Octets({0x5A, 0x00}), bits), OK);
    EXPECT_EQ(bits, (PortStateBits{0, 1, 0, 1, 1, 0, 1, 0}));
    // A single octet is refused here, although the port capability decoder accepts one.
    for (const std::size_t length : {0U, 1U, 3U}) {
        bits.fill(7);
        EXPECT_EQ(qvx_OctstringToAPSB(AsnOctetString(length, 0xFF), bits),
                  (FunctionStatus{STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH,
                                  static_cast<std::int32_t>(length)}));
        EXPECT_EQ(bits[0], 7);
    }
}

// An operator whose computer writes numbers with a decimal comma still gets
// the instrument's numbers right.
TEST(Decoders, NumberTextsReadTheSameInAnyLocale) {
    // Declared outside the block, because the results are compared only after the locale object
    // has gone out of scope.
    double number = 0;
    MeasureFloat measured{};
    MeasureFloat marked{};
    {
        GermanLocale german;
        // Stops the test if the locale could not be put in force, since the readings below would
        // then prove nothing about a decimal comma.
        ASSERT_TRUE(german.Active()) << german.Failure();
        // The locale is in force: the C library itself now reads a comma.
        EXPECT_DOUBLE_EQ(std::atof("1,5"), 1.5);

        // The three calls take a plain number, a measured value and a measured value with a mark,
        // so the rewriting of a marked text is covered under the comma as well.
        EXPECT_EQ(qvx_OctstringToFP(Text("474.25"), number), OK);
        EXPECT_EQ(qvx_OctstringToMF(Text("-45.2 dBm"), measured), OK);
        EXPECT_EQ(qvx_OctstringToMF(Text("1.9999E-7"), marked), OK);
    }
    EXPECT_DOUBLE_EQ(number, 474.25);
    EXPECT_DOUBLE_EQ(measured.value, -45.2);
    EXPECT_DOUBLE_EQ(marked.value, 1.0E-7);
}

}  // namespace
