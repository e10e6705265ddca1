// The measurement cell writers on a headless table: the value each shows,
// its cell type, and the limit and change colours, including the sequences
// in which a colour depends on the value before.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GermanLocale.h"
#include "PanelResources.h"
#include "TableControl.h"
#include "TableWriters.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kAlarm = MakeColor(255, 50, 50);
constexpr int kGreen = MakeColor(220, 255, 220);
constexpr int kChange = MakeColor(255, 220, 220);
// Not one of the colours the writers are expected to set, so a cell that still shows it was left
// alone.
constexpr int kUntouched = MakeColor(1, 2, 3);

// Columns of one measurement row: a double, a ring, an integer.
constexpr int kDouble = 2;
constexpr int kRing = 3;
constexpr int kInteger = 4;

// Gives each test a new panel whose table has one measurement row. The writers take a column and a
// row but no panel, and find the table through the global Table record, so SetUp has to point it
// at the loaded panel. If a fatal assertion fails in SetUp, gtest skips the test body.
class Writers : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterOrvanePanelResources();
        panel_ = LoadPanel(0, "gui.uir", PANEL_MAIN);
        ASSERT_GT(panel_, 0);
        Table.panel = panel_;
        Table.control = TABLE_CONFIGURATION;
        // The table comes from the resource with column 1 already there, so the three columns
        // appended here become 2, 3 and 4. The order of the inserts must match kDouble, kRing and
        // kInteger.
        InsertTableColumns(panel_, TABLE_CONFIGURATION, -1, 1, CELL_NUMERIC);
        SetTableColumnAttribute(panel_, TABLE_CONFIGURATION, kDouble, ColumnAttr::DataType,
                                DATA_DOUBLE);
        InsertTableColumns(panel_, TABLE_CONFIGURATION, -1, 1, CELL_RING);
        InsertTableColumns(panel_, TABLE_CONFIGURATION, -1, 1, CELL_NUMERIC);
        SetTableColumnAttribute(panel_, TABLE_CONFIGURATION, kInteger, ColumnAttr::DataType,
                                DATA_INT);
        ASSERT_EQ(InsertTableRows(panel_, TABLE_CONFIGURATION, -1, 1), UI_OK);
        // The order fixes the indices the ring tests use: 0 is "---", 1 is "Lost", 2 is "Ok". The
        // items are added to a cell, so the row must exist first.
        for (const char* item : {"---", "Lost", "Ok"}) {
            InsertTableCellRingItem(panel_, TABLE_CONFIGURATION, MakePoint(kRing, 1), -1, item);
        }
        for (int column = kDouble; column <= kInteger; ++column) {
            SetTableCellAttribute(panel_, TABLE_CONFIGURATION, MakePoint(column, 1),
                                  CellAttr::TextBgColor, kUntouched);
        }
    }
    void TearDown() override { DiscardPanel(panel_); }
    void UnsignedSequence(int column);

    int Colour(int column) const {
        int colour = 0;
        GetTableCellAttribute(panel_, TABLE_CONFIGURATION, MakePoint(column, 1),
                              CellAttr::TextBgColor, colour);
        return colour;
    }
    int Type(int column) const {
        int type = -1;
        GetTableCellAttribute(panel_, TABLE_CONFIGURATION, MakePoint(column, 1), CellAttr::CellType,
                              type);
        return type;
    }
    std::string Text(int column) const {
        std::string text;
        GetTableCellVal(panel_, TABLE_CONFIGURATION, MakePoint(column, 1), text);
        return text;
    }
    double Number(int column) const {
        double number = -1.0;
        GetTableCellVal(panel_, TABLE_CONFIGURATION, MakePoint(column, 1), number);
        return number;
    }

    int panel_ = 0;
};

// The defaults describe a valid, exact reading. With greaterThan or lessThan set the value is only
// a bound, and the cell is expected to show it as text behind ">" or "<".
MeasureFloat Reading(double value, int valid = 1, int greaterThan = 0, int lessThan = 0) {
    MeasureFloat reading;
    reading.value = value;
    reading.valid = valid;
    reading.greaterThan = greaterThan;
    reading.lessThan = lessThan;
    return reading;
}

// The writers take limits by address, and a null pointer means that there is no limit on that
// side.
const double kLow = -60.0;
const double kHigh = -30.0;

struct FloatCase {
    const char* name;
    MeasureFloat reading;
    const double* low;
    const double* high;
    int precision;
    int colour;
    int type;
    std::string text;  // string cells
    double number;     // numeric cells
};

// Both limits belong to the permitted range: -60.0 is green, -60.01 is not. A marked reading is
// judged by its number too, so 1.25, above -30, gets the alarm colour. Its text is "<1.2" because
// 1.25 is exactly representable in binary and the tie is rounded to the even digit.
const FloatCase kFloatCases[] = {
    {"no number, limits not consulted", Reading(-45.0, 0), &kLow, &kHigh, 2, kAlarm, CELL_STRING,
     "NAN", 0},
    {"within", Reading(-45.5), &kLow, &kHigh, 2, kGreen, CELL_NUMERIC, "", -45.5},
    {"on the lower limit", Reading(-60.0), &kLow, &kHigh, 2, kGreen, CELL_NUMERIC, "", -60.0},
    {"below the lower limit", Reading(-60.01), &kLow, &kHigh, 2, kAlarm, CELL_NUMERIC, "", -60.01},
    {"above the upper limit", Reading(-29.0), &kLow, &kHigh, 2, kAlarm, CELL_NUMERIC, "", -29.0},
    {"no limits", Reading(1e9), nullptr, nullptr, 2, kGreen, CELL_NUMERIC, "", 1e9},
    {"only a lower limit", Reading(-61.0), &kLow, nullptr, 2, kAlarm, CELL_NUMERIC, "", -61.0},
    {"above a value within", Reading(-45.0, 1, 1), &kLow, &kHigh, 2, kGreen, CELL_STRING, ">-45.00",
     0},
    {"below a value outside", Reading(1.25, 1, 0, 1), &kLow, &kHigh, 1, kAlarm, CELL_STRING, "<1.2",
     0},
    {"above, no decimals", Reading(3.6, 1, 1), nullptr, nullptr, 0, kGreen, CELL_STRING, ">4", 0},
};

TEST_F(Writers, MeasuredValues) {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same cell, so the writer must also turn a text cell back into a
        // numeric one, as in the step from "NAN" to -45.5.
        SetTableMeasureFloat(kDouble, 1, c.low, c.high, c.reading, c.precision);
        EXPECT_EQ(Colour(kDouble), c.colour);
        EXPECT_EQ(Type(kDouble), c.type);
        if (c.type == CELL_STRING) {
            EXPECT_EQ(Text(kDouble), c.text);
        } else {
            EXPECT_DOUBLE_EQ(Number(kDouble), c.number);
        }
    }
}

TEST_F(Writers, MarkedValuesInThePointFormatAndCut) {
    GermanLocale german;
    // Without a locale that writes a decimal comma the check for ">1.00" would prove nothing, so
    // the test stops here if it could not be set.
    ASSERT_TRUE(german.Active()) << german.Failure();
    SetTableMeasureFloat(kDouble, 1, nullptr, nullptr, Reading(1.0, 1, 1), 2);
    EXPECT_EQ(Text(kDouble), ">1.00");
    // 1e300 has 301 digits; with the mark, the point and eight decimals the text would be 311
    // characters long. It is expected cut to 99, with the beginning kept.
    SetTableMeasureFloat(kDouble, 1, nullptr, nullptr, Reading(1e300, 1, 0, 1), 8);
    const std::string text = Text(kDouble);
    EXPECT_EQ(text.size(), 99u);
    EXPECT_EQ(text.substr(0, 3), "<10");
}

TEST_F(Writers, PlainDoublesAndSignedIntegers) {
    const std::int32_t low = -3;
    const std::int32_t high = 3;
    // The limits are inclusive for integers as well: -3 and 3 are green, -4 and 4 are not. The
    // last value runs without limits and lies near the lower end of the signed 32-bit range.
    struct {
        std::int32_t value;
        const std::int32_t* low;
        const std::int32_t* high;
        int colour;
    } const integers[] = {{-3, &low, &high, kGreen},
                          {3, &low, &high, kGreen},
                          {-4, &low, &high, kAlarm},
                          {4, &low, &high, kAlarm},
                          {-2000000000, nullptr, nullptr, kGreen}};
    for (const auto& c : integers) {
        SetTableInt32(kInteger, 1, c.low, c.high, c.value);
        EXPECT_EQ(Colour(kInteger), c.colour) << c.value;
        EXPECT_EQ(Number(kInteger), c.value);
        EXPECT_EQ(Type(kInteger), CELL_NUMERIC);
    }
    // A double cell left as "NAN" becomes a number again.
    SetTableMeasureFloat(kDouble, 1, nullptr, nullptr, Reading(0.0, 0), 2);
    // -10 lies above the upper limit of -30, while -30 itself is still within.
    SetTableFloat(kDouble, 1, &kLow, &kHigh, -10.0);
    EXPECT_EQ(Colour(kDouble), kAlarm);
    EXPECT_EQ(Type(kDouble), CELL_NUMERIC);
    SetTableFloat(kDouble, 1, &kLow, &kHigh, -30.0);
    EXPECT_EQ(Colour(kDouble), kGreen);
    EXPECT_DOUBLE_EQ(Number(kDouble), -30.0);
}

// Writers judged against the cell's value before: one sequence each, a
// colour expected after every step.
// The layouts give these results integer cells: they hold the upper half
// of the unsigned numbers too.
TEST_F(Writers, UnsignedAgainstThePreviousValue) {
    for (const int column : {kDouble, kInteger}) {
        SCOPED_TRACE(column == kDouble ? "real cell" : "integer cell");
        UnsignedSequence(column);
    }
}

// Runs one sequence of writes on the given column. The steps depend on one another, because the
// colour follows from the value the cell held before the write.
void Writers::UnsignedSequence(int column) {
    // This starting number does not count as an earlier reading: 5 differs from 100000, and the
    // first step is still expected to be green.
    SetTableCellVal(panel_, TABLE_CONFIGURATION, MakePoint(column, 1), 100000.0);
    // The change colour lasts for one write: 5 to 6 shows it, and the second 6 is green again.
    // 4000000000 would turn negative in a signed 32-bit integer, and 4000000001 is so close to it
    // that a single-precision comparison would see no change.
    const struct {
        std::uint32_t value;
        int colour;
    } steps[] = {{5, kGreen},
                 {5, kGreen},
                 {6, kChange},
                 {6, kGreen},
                 {4000000000u, kChange},
                 {4000000000u, kGreen},
                 {4000000001u, kChange}};
    for (const auto& step : steps) {
        SetTableUint32(column, 1, step.value);
        EXPECT_EQ(Colour(column), step.colour) << step.value;
        EXPECT_DOUBLE_EQ(Number(column), static_cast<double>(step.value));
    }
}

TEST_F(Writers, RingsAgainstThePreviousItem) {
    // Going from "---" to an item is green, as is writing the same item again. Going from "Lost"
    // to "Ok", or back to "---", takes the change colour. Reordering the steps changes the colours
    // to expect.
    const struct {
        int index;
        int colour;
        const char* text;
    } steps[] = {{0, kChange, "---"}, {1, kGreen, "Lost"}, {2, kChange, "Ok"},
                 {2, kGreen, "Ok"},   {0, kChange, "---"}, {2, kGreen, "Ok"}};
    for (const auto& step : steps) {
        SetTableRing(kRing, 1, step.index);
        EXPECT_EQ(Colour(kRing), step.colour) << step.index;
        EXPECT_EQ(Text(kRing), step.text);
    }
}

TEST_F(Writers, TruthValues) {
    // Value 1 selects "Ok" and 2 selects "Lost", so the values are not ring indices. 0 and 3 show
    // "---" and keep the colour already there: first kUntouched, then the green of the step
    // before, at the end the change colour. Unlike SetTableRing, "Lost" straight after "---"
    // counts as a change.
    const struct {
        int value;
        int colour;
        const char* text;
    } steps[] = {{0, kUntouched, "---"},
                 {1, kGreen, "Ok"},
                 {3, kGreen, "---"},
                 {2, kChange, "Lost"},
                 {0, kChange, "---"}};
    for (const auto& step : steps) {
        SetTableTruthValue(kRing, 1, step.value);
        EXPECT_EQ(Colour(kRing), step.colour) << step.value;
        EXPECT_EQ(Text(kRing), step.text);
    }
}

}  // namespace
