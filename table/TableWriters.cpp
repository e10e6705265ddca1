/*
 * Writes one measurement result at a time into a cell of the table that the global Table names at
 * the moment of the call. Each writer settles the colour first and puts the value in last. The
 * numeric writers with limits judge the new value alone, while SetTableUint32 and SetTableRing
 * judge it against what the cell still shows. The cell is thus the only memory of the last cycle,
 * and those two must read it before they overwrite it.
 */
#include "TableWriters.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "TableControl.h"
#include "UiTable.h"

namespace {

constexpr int kAlarmRed = MakeColor(255, 50, 50);
constexpr int kValidGreen = MakeColor(220, 255, 220);
constexpr int kChangeRed = MakeColor(255, 220, 220);

// The number of an unsigned result cell that ClearMeasurementTable leaves:
// no previous value.
constexpr double kNoPreviousValue = 100000.0;

// The longest text a result cell takes.
constexpr std::size_t kResultTextLength = 99;

Point Cell(int column, int row) {
    return MakePoint(column, row);
}

void Colour(int column, int row, int colour) {
    SetTableCellAttribute(Table.panel, Table.control, Cell(column, row), CellAttr::TextBgColor,
                          colour);
}

void SetType(int column, int row, CellType type) {
    SetTableCellAttribute(Table.panel, Table.control, Cell(column, row), CellAttr::CellType, type);
}

// A value equal to a limit is inside, and with both pointers null every value is. With low 10 and
// high 20, 10 and 20 pass and 21 does not.
template <typename T>
bool OutsideLimits(T value, const T* low, const T* high) {
    return (low != nullptr && value < *low) || (high != nullptr && value > *high);
}

// "<sign><value with precision decimals>", in the C locale whatever the
// process's, cut to what a result cell takes.
std::string MarkedNumber(char sign, double value, int precision) {
    // A negative precision means the default of formatted output.
    precision = precision < 0 ? 6 : std::min(precision, 60);
    // Large enough for the worst case: the mark, a minus sign, 309 digits before the point, the
    // point and 60 decimals make 372 characters.
    char buffer[400];
    buffer[0] = sign;
    const auto result = std::to_chars(buffer + 1, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, precision);
    // A failed conversion would leave the mark alone. '>' with 12.5 and precision 2 gives
    // ">12.50".
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer + 1);
    if (text.size() > kResultTextLength) {
        text.resize(kResultTextLength);
    }
    return text;
}

}  // namespace

void SetTableMeasureFloat(int column, int row, const double* low, const double* high,
                          MeasureFloat value, int precision) {
    // An invalid reading ends here, so its number is neither compared with the limits nor shown.
    if (value.valid == 0) {
        Colour(column, row, kAlarmRed);
        SetType(column, row, CELL_STRING);
        SetTableCellVal(Table.panel, Table.control, Cell(column, row), std::string("NAN"));
        return;
    }
    // The bare number is compared, whether or not the reading carries a mark.
    if (OutsideLimits(value.value, low, high)) {
        Colour(column, row, kAlarmRed);
    } else {
        SetType(column, row, CELL_NUMERIC);
        Colour(column, row, kValidGreen);
    }
    if (value.greaterThan || value.lessThan) {
        // If both marks are set, '>' wins.
        const char sign = value.greaterThan ? '>' : '<';
        // The mark makes the content text, so the cell becomes a string cell before the text goes
        // in.
        SetType(column, row, CELL_STRING);
        SetTableCellVal(Table.panel, Table.control, Cell(column, row),
                        MarkedNumber(sign, value.value, precision));
        return;
    }
    // An earlier reading may have left a string cell ("NAN" or a marked number), so the type is
    // set again for a plain number.
    SetType(column, row, CELL_NUMERIC);
    SetTableCellVal(Table.panel, Table.control, Cell(column, row), value.value);
}

void SetTableFloat(int column, int row, const double* low, const double* high, double value) {
    SetType(column, row, CELL_NUMERIC);
    Colour(column, row, OutsideLimits(value, low, high) ? kAlarmRed : kValidGreen);
    SetTableCellVal(Table.panel, Table.control, Cell(column, row), value);
}

void SetTableInt32(int column, int row, const std::int32_t* low, const std::int32_t* high,
                   std::int32_t value) {
    // Only the colour and the value are set here; unlike SetTableFloat, this leaves the cell type
    // as it is.
    Colour(column, row, OutsideLimits(value, low, high) ? kAlarmRed : kValidGreen);
    SetTableCellVal(Table.panel, Table.control, Cell(column, row), static_cast<int>(value));
}

void SetTableUint32(int column, int row, std::uint32_t value) {
    // Read as a double: every unsigned 32-bit number is exact in one, and an
    // int would not hold the upper half.
    double previous = kNoPreviousValue;
    // Must come before the write below, which replaces the value compared here.
    GetTableCellVal(Table.panel, Table.control, Cell(column, row), previous);
    const double number = static_cast<double>(value);
    Colour(column, row,
           previous == kNoPreviousValue || previous == number ? kValidGreen : kChangeRed);
    SetTableCellVal(Table.panel, Table.control, Cell(column, row), number);
}

void SetTableRing(int column, int row, int index) {
    if (index == 0) {
        // Item 0 is red whatever the cell showed before, so the old item is not read.
        Colour(column, row, kChangeRed);
    } else {
        std::string text;
        // Neither 0 nor a valid item: if the lookup leaves it at -1, the cell counts as changed.
        int previous = -1;
        GetTableCellVal(Table.panel, Table.control, Cell(column, row), text);
        GetTableCellRingIndexFromValue(Table.panel, Table.control, Cell(column, row), previous,
                                       text);
        // Coming from item 0 is no change between valid items. From 0 to 3 and from 3 to 3 are
        // green, from 2 to 3 is red.
        Colour(column, row, previous == 0 || previous == index ? kValidGreen : kChangeRed);
    }
    SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, Cell(column, row), index);
}

void SetTableTruthValue(int column, int row, int value) {
    if (value == 1) {
        Colour(column, row, kValidGreen);
        // The ring's items run opposite to the SNMP numbers: value 1 selects item 2 and value 2
        // selects item 1.
        SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, Cell(column, row), 2);
    } else if (value == 2) {
        Colour(column, row, kChangeRed);
        SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, Cell(column, row), 1);
    } else {
        SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, Cell(column, row), 0);
    }
}
