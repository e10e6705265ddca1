// The fill-column thread: asks whether every row of the active cell's column
// is to take the cell's value, writes it, rebuilds the rings that depend on
// the column, checks the table and records the fill as one undo step.

#include "FillColumn.h"

#include <charconv>
#include <string>

#include "ApeEditor.h"
#include "MainRecord.h"
#include "TableCells.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiPopups.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

constexpr const char* kCaption = "Configuration table";
constexpr int kMarkColor = MakeColor(49, 106, 197);

std::string Question(const std::string& value) {
    return "This will overwrite all marked values to:\n\n " + value +
           " \n\nDo you want to continue?";
}

// Two decimals with a point whatever the locale, as the table shows them.
std::string TwoDecimals(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// Rebuilds the rings of every row that follow the filled column.
void RebuildDependentRings(int column) {
    const int input = TableGetColumn("Input");
    const int inputMode = TableGetColumn("Input mode");
    if (column != input && column != inputMode) {
        return;
    }
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 0);
    for (int row = 1; row <= Table.rows; ++row) {
        if (column == input) {
            SetTablePortCapabilityItems(row, inputMode);
            SetDvbTParameterItems(row);
        } else {
            SetJ83ParameterItems(row);
        }
    }
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 1);
}

}  // namespace

void FillAllInColumnThread(const char* arg) {
    const int panel = Table.panel;
    const int control = Table.control;
    const Point source = Table.activeCell;
    const Rect single = MakeRect(source.y, source.x, 1, 1);
    if (arg != nullptr) {
        ShowMessageBox(Main.windowHandle,
                       "You have to select a single value first, before you can apply it to the "
                       "whole column.",
                       kCaption);
        SetTableSelection(panel, control, single);
        return;
    }

    const Rect column = MakeRect(1, source.x, Table.rows, 1);
    SetTableSelection(panel, control, column);
    int type = -1;
    GetTableCellAttribute(panel, control, source, CellAttr::CellType, type);
    bool changed = false;
    if (type == CELL_NUMERIC) {
        int dataType = DATA_DOUBLE;
        GetTableCellAttribute(panel, control, source, CellAttr::DataType, dataType);
        if (dataType == DATA_INT) {
            int value = 0;
            GetTableCellVal(panel, control, source, value);
            if (AskYesNo(Main.windowHandle, Question(std::to_string(value)), kCaption) == 1) {
                FillTableCellRange(panel, control, column, value);
                changed = true;
            }
        } else {
            double value = 0.0;
            GetTableCellVal(panel, control, source, value);
            if (AskYesNo(Main.windowHandle, Question(TwoDecimals(value)), kCaption) == 1) {
                FillTableCellRange(panel, control, column, value);
                changed = true;
            }
        }
    } else if (type == CELL_STRING || type == CELL_RING || type == CELL_BUTTON) {
        if (type == CELL_BUTTON) {
            // The "Active period" buttons show what the fill would overwrite;
            // the table check afterwards gives them their colours back.
            SetTableCellRangeAttribute(panel, control, column, CellAttr::CmdButtonColor,
                                       kMarkColor);
        }
        std::string value;
        GetTableCellVal(panel, control, source, value);
        if (AskYesNo(Main.windowHandle, Question(value), kCaption) == 1) {
            FillTableCellRange(panel, control, column, value);
            changed = true;
        }
    }
    SetTableSelection(panel, control, single);
    RebuildDependentRings(source.x);
    CheckTable();
    if (changed) {
        TableAddUndoRedoStep(1);
    }
    if (EditorHoldsTable()) {
        UpdateApe();
    }
}
