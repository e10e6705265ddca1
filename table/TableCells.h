#pragma once

// Cell access on the table in use for the table module's own files: cells
// named row first, as the ring fillers and the row conversion take them.

#include <string>

#include "GuiRecord.h"
#include "TableControl.h"
#include "UiTable.h"

inline Point TableCell(int row, int column) {
    return MakePoint(column, row);
}

// The text of a string, button or ring cell; "" for any other.
inline std::string GetTableText(int row, int column) {
    std::string text;
    GetTableCellVal(Table.panel, Table.control, TableCell(row, column), text);
    return text;
}
inline int GetTableInteger(int row, int column) {
    int value = 0;
    GetTableCellVal(Table.panel, Table.control, TableCell(row, column), value);
    return value;
}
inline double GetTableNumber(int row, int column) {
    double value = 0.0;
    GetTableCellVal(Table.panel, Table.control, TableCell(row, column), value);
    return value;
}

inline void SetTableText(int row, int column, const std::string& text) {
    SetTableCellVal(Table.panel, Table.control, TableCell(row, column), text);
}
inline void SetTableInteger(int row, int column, int value) {
    SetTableCellVal(Table.panel, Table.control, TableCell(row, column), value);
}
inline void SetTableNumber(int row, int column, double value) {
    SetTableCellVal(Table.panel, Table.control, TableCell(row, column), value);
}

// The editor counts as open while its copy of the table is the one in use.
inline bool EditorHoldsTable() {
    return Gui.apePanel != 0 && Table.panel == Gui.apePanel;
}
