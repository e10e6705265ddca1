#pragma once

// Table controls: columns and rows of cells, each cell with its own type,
// data type, precision, mode, font, colours, dimming, value and (ring cells)
// its own items; a selection, an active cell, a context menu of the
// program's own items, and a clipboard of cell values.
//
// Cells are points (x the column, y the row) and ranges are rectangles (top
// the first row, left the first column, height rows, width columns, TO_EDGE to
// the last row or column), all 1-based. A call that names row or column 0,
// -1 or beyond the table does nothing and returns UI_ERR_INDEX; a range is cut
// to the table.
//
// Contents
//   1. Columns
//   2. Rows
//   3. Cell values and attributes, over one cell or a range
//   4. Ring cells: their own items
//   5. Selection, active cell, the cell under a point
//   6. The context menu
//   7. Clipboard
// The table's own attributes (label band height, row labels, row height,
// visibility, dimming, indicator mode to take no input) are control
// attributes (UserInterface.h).

#include <string>

#include "UiTypes.h"

// 1. Columns -----------------------------------------------------------------

// Inserts count columns of cellType before column `index` (-1 appends); their
// cells in existing rows take that type.
int InsertTableColumns(int panel, int control, int index, int count, CellType cellType);
// Deletes count columns from `index`; count -1 deletes to the last column.
int DeleteTableColumns(int panel, int control, int index, int count);
int GetNumTableColumns(int panel, int control, int& count);
int SetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute, int value);
int SetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute,
                            const std::string& value);
int GetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute, int& value);
int GetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute,
                            std::string& value);

// 2. Rows --------------------------------------------------------------------

// Inserts count rows before row `index` (-1 appends); each cell takes its
// column's cell type and data type and the table's defaults otherwise.
int InsertTableRows(int panel, int control, int index, int count);
// Deletes count rows from `index`; count -1 deletes to the last row.
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int& count);

// 3. Cell values and attributes ----------------------------------------------
// Values by cell type:
//   numeric  int or double (an integer cell rounds a double); the cell keeps
//            its number while it is of another type
//   string   text
//   ring     text: selects the item with that text (UI_ERR_VALUE when none);
//            reads the selected item's text ("" when none)
//   button   text: the button's label
//   picture  int: the bitmap id of the image (UserInterface.h)
int SetTableCellVal(int panel, int control, Point cell, int value);
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, const std::string& value);
int GetTableCellVal(int panel, int control, Point cell, int& value);
int GetTableCellVal(int panel, int control, Point cell, double& value);
int GetTableCellVal(int panel, int control, Point cell, std::string& value);
// The same value into every cell of the range.
int FillTableCellRange(int panel, int control, Rect range, int value);
int FillTableCellRange(int panel, int control, Rect range, double value);
int FillTableCellRange(int panel, int control, Rect range, const std::string& value);

int SetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute, int value);
int SetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute,
                          const std::string& value);
int GetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute, int& value);
int GetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute,
                          std::string& value);
int SetTableCellRangeAttribute(int panel, int control, Rect range, CellAttr attribute, int value);
int SetTableCellRangeAttribute(int panel, int control, Rect range, CellAttr attribute,
                               const std::string& value);

// 4. Ring cells --------------------------------------------------------------
// Each ring cell has its own list of item texts, 0-based. Inserting into an
// empty list selects the new item; deleting the selected item selects item 0
// (none when the list is empty).

// Inserts `text` at position `index` (-1 appends).
int InsertTableCellRingItem(int panel, int control, Point cell, int index, const std::string& text);
int InsertTableCellRangeRingItem(int panel, int control, Rect range, int index,
                                 const std::string& text);
// Deletes count items from `index`; count -1 deletes to the end.
int DeleteTableCellRingItems(int panel, int control, Point cell, int index, int count);
int DeleteTableCellRangeRingItems(int panel, int control, Rect range, int index, int count);
int GetNumTableCellRingItems(int panel, int control, Point cell, int& count);
// The index of the item with that text, -1 when the cell has none.
int GetTableCellRingIndexFromValue(int panel, int control, Point cell, int& index,
                                   const std::string& text);
int GetTableCellRingValueFromIndex(int panel, int control, Point cell, int index,
                                   std::string& text);
// Selects item `index`.
int SetTableCellValFromIndex(int panel, int control, Point cell, int index);

// 5. Selection, active cell, the cell under a point -------------------------

// An empty selection is a rectangle of height or width 0.
int SetTableSelection(int panel, int control, Rect range);
int GetTableSelection(int panel, int control, Rect& range);
// Neither the active cell nor the selection moves the operator's place in
// the table (its first visible row and column): the view keeps it through
// whatever the program does to the table, rebuilds included.
int SetActiveTableCell(int panel, int control, Point cell);
int GetActiveTableCell(int panel, int control, Point& cell);
// The program asks for a place: the view scrolls no further than needed to
// show the cell whole.
int ShowTableCell(int panel, int control, Point cell);
// The cell under a point of the panel: a cell of the table, or row 0 with
// the column of a column label, or (0, 0) elsewhere. Uses the table's
// geometry (place, label band, row labels, row height, column widths) and
// the scroll offset that the view reports.
int GetTableCellFromPoint(int panel, int control, Point point, Point& cell);

// 6. The context menu --------------------------------------------------------
// A right click on the table is dispatched to its callback first; then the
// view opens the menu with the items as they are after the callback.

// Hides the table's built-in items (sorting, copying ...) for good.
int HideBuiltInCtrlMenuItems(int panel, int control);
// Adds an item before item `beforeItem` (-1: at the end). Returns its id:
// 1, 2, 3 ... in the order of adding; separators take no id.
int NewCtrlMenuItem(int panel, int control, const std::string& itemName, int beforeItem,
                    MenuItemCallback callback, void* callbackData);
int InsertSeparatorCtrlMenuItem(int panel, int control, int beforeItem);
int SetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute, int value);
int SetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute,
                         const std::string& value);
int GetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute, int& value);
int GetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute, std::string& value);

// 7. Clipboard ---------------------------------------------------------------
// One clipboard of cell values for the program: a copied range keeps each
// cell's number or text; pasting writes them cell by cell into the range
// that starts at `range`'s top-left corner (its size is the copied size, cut
// to the table). A ring cell takes a pasted text only when it offers it.

int ClipboardPutTableVals(int panel, int control, Rect range);
int ClipboardGetTableVals(int panel, int control, Rect range);
