// Table controls: columns, rows, cells, ring cells, selection, context menu
// and clipboard.

#include "UiTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "UiModel.h"

using namespace uimodel;

namespace {

// What WithTable hands to its callback: the model, the panel, the control and the control's table,
// looked up already. The references hold only while WithTable keeps the lock, so a callback must
// not store a TableRef, or a row or cell pointer taken through it, for use after it returns.
struct TableRef {
    Model& model;
    Panel& panel;
    Control& control;
    Table& table;
};

// Runs fn(TableRef&) under the lock; fn marks what it changed itself.
template <class Fn>
int WithTable(int panel, int control, Fn&& fn) {
    // The common entry of the table calls here: lock, look up, run fn, decide whether anything
    // changed. The int of fn is passed on as it is, so it can carry a status or, in
    // NewCtrlMenuItem, a new id.
    Model& model = TheModel();
    // Constructed before the lookups, so that the pointers found below stay under the same lock as
    // the work fn does on them.
    ModelChange change(model);
    // The lookups go from the outside in, which gives each failure its own code: an unknown panel,
    // then an unknown control, then a control that exists but has no table. fn runs only when all
    // three are there.
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    Control* c = FindControl(model, panel, control);
    if (c == nullptr) {
        return UI_ERR_CONTROL;
    }
    if (!c->table) {
        return UI_ERR_KIND;
    }
    TableRef ref{model, *p, *c, *c->table};
    // A change is recognised by the serial having moved while fn ran. Code that writes to the
    // table must therefore advance it, through a Touch call or ++model.serial; a pure read leaves
    // it alone and is reported as no change.
    const std::uint64_t before = model.serial;
    const int status = fn(ref);
    change.changed = model.serial != before;
    return status;
}

// Translates a 1-based position, x the column and y the row, into the stored cell; Point{2, 3} is
// rows[2].cells[1]. Row 0, the column label row that GetTableCellFromPoint can report, gives null,
// which the callers turn into UI_ERR_INDEX. Inserting or deleting rows or columns makes the
// pointer stale.
Cell* CellAt(Table& table, Point cell) {
    // Only the column count is checked, not the length of the row's own cells. That relies on each
    // row having exactly one cell per column, which the insert and delete functions for rows and
    // columns keep up.
    if (cell.y < 1 || cell.y > static_cast<int>(table.rows.size()) || cell.x < 1 ||
        cell.x > static_cast<int>(table.columns.size())) {
        return nullptr;
    }
    return &table.rows[static_cast<std::size_t>(cell.y - 1)]
                .cells[static_cast<std::size_t>(cell.x - 1)];
}

// The rows and columns a range covers, cut to the table (1-based, inclusive;
// empty when last < first). False for a range that starts outside it.
struct Span {
    // The starting values describe an empty span, last before first, so a Span that RangeSpan
    // refused to fill covers no cells.
    int firstRow = 1;
    int lastRow = 0;
    int firstColumn = 1;
    int lastColumn = 0;
};
bool RangeSpan(const Table& table, Rect range, Span& span) {
    // Cuts a range to what the table holds. In a table of 5 rows, top 4 with height 3 would end at
    // row 6 and is cut to rows 4 to 5. With TO_EDGE the end is the last row or column.
    const int rows = static_cast<int>(table.rows.size());
    const int columns = static_cast<int>(table.columns.size());
    // Only a start below 1 or a size below TO_EDGE is refused. A start beyond the last row or
    // column passes and yields an empty span, so a fill there writes nothing and returns UI_OK.
    // SetTableSelection tests for the empty span itself.
    if (range.top < 1 || range.left < 1 || range.height < TO_EDGE || range.width < TO_EDGE) {
        return false;
    }
    span.firstRow = range.top;
    span.firstColumn = range.left;
    span.lastRow = range.height == TO_EDGE ? rows : std::min(rows, range.top + range.height - 1);
    span.lastColumn =
        range.width == TO_EDGE ? columns : std::min(columns, range.left + range.width - 1);
    return true;
}

// Calls fn(row, cell) for every cell of the span.
template <class Fn>
void ForEachCell(Table& table, const Span& span, Fn&& fn) {
    // There is no bounds check in the loops: the span must come from RangeSpan on this same table,
    // with no rows or columns removed in between. An empty span runs neither loop body.
    for (int r = span.firstRow; r <= span.lastRow; ++r) {
        Row& row = table.rows[static_cast<std::size_t>(r - 1)];
        for (int c = span.firstColumn; c <= span.lastColumn; ++c) {
            fn(row, row.cells[static_cast<std::size_t>(c - 1)]);
        }
    }
}

// A new cell takes its type, data type and ring arrow setting from the column at this moment.
// Later changes to the column's attributes do not reach cells that exist already.
Cell FreshCell(const Column& column) {
    Cell cell;
    cell.type = column.cellType;
    cell.dataType = column.dataType;
    cell.hideRingArrow = column.hideRingArrow;
    return cell;
}

int SetCellInt(Cell& cell, int value) {
    // An int fits numeric and picture cells only; in a picture cell it is the image, which may not
    // be negative. Ring cells refuse it: their index is set by SetTableCellValFromIndex.
    switch (cell.type) {
        case CELL_NUMERIC:
            cell.number = value;
            return UI_OK;
        case CELL_PICTURE:
            if (value < 0) {
                return UI_ERR_VALUE;
            }
            cell.image = value;
            return UI_OK;
        default:
            return UI_ERR_VALUE;
    }
}

int SetCellDouble(Cell& cell, double value) {
    // Infinity and NaN are refused here, so numbers written as double are finite.
    // ClipboardGetTableVals relies on that too, since strtod accepts texts such as "inf" and
    // "nan".
    if (cell.type != CELL_NUMERIC || !std::isfinite(value)) {
        return UI_ERR_VALUE;
    }
    // An integer cell holds a whole number even when written as double: 2.6 is stored as 3, and
    // the fraction is gone. Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    cell.number = cell.dataType == DATA_INT ? std::round(value) : value;
    return UI_OK;
}

int SetCellText(Cell& cell, const std::string& value) {
    // Strings and buttons take any text. A ring cell does not store the text but selects the item
    // equal to it; numeric and picture cells refuse text.
    switch (cell.type) {
        case CELL_STRING:
        case CELL_BUTTON:
            cell.text = value;
            return UI_OK;
        case CELL_RING: {
            // The list is dereferenced without a null test, so a ring cell must hold a list, if
            // only an empty one. That is why DeleteRingItems installs EmptyRingItems() when the
            // last item goes.
            const std::vector<std::string>& items = *cell.ringItems;
            // The match is exact, case included, and the first of equal items wins: with {"Off",
            // "On"}, "On" selects index 1 and "on" fails. A failed search leaves the selection as
            // it was.
            auto found = std::find(items.begin(), items.end(), value);
            if (found == items.end()) {
                return UI_ERR_VALUE;
            }
            cell.ringIndex = static_cast<int>(found - items.begin());
            return UI_OK;
        }
        default:
            return UI_ERR_VALUE;
    }
}

std::string RingText(const Cell& cell) {
    const std::vector<std::string>& items = *cell.ringItems;
    // An index of -1 means nothing is selected. That case, like an index beyond the list, reads as
    // empty text instead of an error.
    if (cell.ringIndex < 0 || cell.ringIndex >= static_cast<int>(items.size())) {
        return {};
    }
    return items[static_cast<std::size_t>(cell.ringIndex)];
}

int GetCellInt(const Cell& cell, int& value) {
    switch (cell.type) {
        case CELL_NUMERIC:
            // The int reading rounds where the double overload of GetTableCellVal returns the
            // stored number: 2.6 reads as 3 here and as 2.6 there. The cell itself is not altered.
            value = static_cast<int>(std::lround(cell.number));
            return UI_OK;
        case CELL_PICTURE:
            value = cell.image;
            return UI_OK;
        default:
            return UI_ERR_VALUE;
    }
}

int GetCellText(const Cell& cell, std::string& value) {
    // The reading counterpart of SetCellText: a ring cell yields its selected item's text. On
    // UI_ERR_VALUE the output is left untouched, which ClipboardPutTableVals uses to keep its text
    // empty for numeric and picture cells.
    switch (cell.type) {
        case CELL_STRING:
        case CELL_BUTTON:
            value = cell.text;
            return UI_OK;
        case CELL_RING:
            value = RingText(cell);
            return UI_OK;
        default:
            return UI_ERR_VALUE;
    }
}

int SetCellIntAttribute(Cell& cell, CellAttr attribute, int value) {
    // Each case checks or clamps before it writes, so a refused value leaves the cell unchanged
    // and SetOneCell and SetRange do not mark it. An attribute added here needs its counterpart in
    // GetCellIntAttribute to be readable.
    switch (attribute) {
        case CellAttr::CellType:
            // The test relies on CELL_NUMERIC being the lowest and CELL_BUTTON the highest of the
            // cell types. A new type outside these two would be refused here, in
            // InsertTableColumns and in the column's CellType attribute.
            if (value < CELL_NUMERIC || value > CELL_BUTTON) {
                return UI_ERR_VALUE;
            }
            // The number and the text stay, so a cell turned back shows what
            // it held before.
            cell.type = static_cast<CellType>(value);
            return UI_OK;
        case CellAttr::DataType:
            if (value != DATA_INT && value != DATA_DOUBLE) {
                return UI_ERR_VALUE;
            }
            cell.dataType = static_cast<DataType>(value);
            // Turning a cell to integer rounds the number it holds already, to keep the rule of
            // SetCellDouble. This cannot be undone: 2.7 becomes 3 and is still 3 after turning
            // back to DATA_DOUBLE.
            if (cell.dataType == DATA_INT) {
                cell.number = std::round(cell.number);
            }
            return UI_OK;
        case CellAttr::Precision:
            // Anything below -1 is stored as -1 and still counts as success, unlike the
            // enum-valued attributes above, which refuse an unknown value. Point sizes are clamped
            // in the same way, at 0.
            cell.precision = std::max(-1, value);
            return UI_OK;
        case CellAttr::CellMode:
            if (value != MODE_HOT && value != MODE_INDICATOR) {
                return UI_ERR_VALUE;
            }
            cell.mode = static_cast<CtrlMode>(value);
            return UI_OK;
        case CellAttr::TextPointSize:
            cell.pointSize = std::max(0, value);
            return UI_OK;
        case CellAttr::Dimmed:
            cell.dimmed = value != 0;
            return UI_OK;
        case CellAttr::TextBgColor:
            cell.bgColor = value;
            return UI_OK;
        case CellAttr::TextColor:
            cell.textColor = value;
            return UI_OK;
        case CellAttr::CmdButtonColor:
            cell.buttonColor = value;
            return UI_OK;
        case CellAttr::HideRingArrow:
            cell.hideRingArrow = value != 0;
            return UI_OK;
        default:
            return UI_ERR_ATTRIBUTE;
    }
}

int SetCellTextAttribute(Cell& cell, CellAttr attribute, const std::string& value) {
    // TextFont is the only cell attribute with a text value; the integer attributes go through
    // SetCellIntAttribute and fail here with UI_ERR_ATTRIBUTE.
    if (attribute != CellAttr::TextFont) {
        return UI_ERR_ATTRIBUTE;
    }
    cell.font = value;
    return UI_OK;
}

int GetCellIntAttribute(const Cell& cell, CellAttr attribute, int& value) {
    // Flags come back as 1 or 0, whatever non-zero value set them, and clamped attributes come
    // back clamped. On an unknown attribute the output keeps its old value.
    switch (attribute) {
        case CellAttr::CellType:
            value = cell.type;
            return UI_OK;
        case CellAttr::DataType:
            value = cell.dataType;
            return UI_OK;
        case CellAttr::Precision:
            value = cell.precision;
            return UI_OK;
        case CellAttr::CellMode:
            value = cell.mode;
            return UI_OK;
        case CellAttr::TextPointSize:
            value = cell.pointSize;
            return UI_OK;
        case CellAttr::Dimmed:
            value = cell.dimmed ? 1 : 0;
            return UI_OK;
        case CellAttr::TextBgColor:
            value = cell.bgColor;
            return UI_OK;
        case CellAttr::TextColor:
            value = cell.textColor;
            return UI_OK;
        case CellAttr::CmdButtonColor:
            value = cell.buttonColor;
            return UI_OK;
        case CellAttr::HideRingArrow:
            value = cell.hideRingArrow ? 1 : 0;
            return UI_OK;
        default:
            return UI_ERR_ATTRIBUTE;
    }
}

// Keeps the active cell and the selection inside the table after rows or
// columns were removed.
void KeepStateInside(Table& table) {
    // Called after the rows or columns are erased, so these are the new counts. Positions are cut
    // to the table but do not follow their content: with row 2 deleted, an active cell in row 5
    // stays in row 5 if there still is one.
    const int rows = static_cast<int>(table.rows.size());
    const int columns = static_cast<int>(table.columns.size());
    if (table.activeCell.y > rows || table.activeCell.x > columns) {
        // The active cell moves to the nearest cell left: row 7 becomes row 4 when 4 rows remain.
        // With no rows or no columns left there is no such cell, and the position is reset.
        table.activeCell = rows > 0 && columns > 0 ? Point{std::min(table.activeCell.x, columns),
                                                           std::min(table.activeCell.y, rows)}
                                                   : Point{};
    }
    Rect& s = table.selection;
    // A selection that starts beyond the table is dropped; one that only reaches beyond it is
    // shortened. From top 3 with height 5, 4 remaining rows leave min(5, 4 - 3 + 1) = 2, rows 3
    // and 4.
    if (s.top > rows || s.left > columns) {
        s = Rect{};
    } else {
        s.height = std::min(s.height, rows - s.top + 1);
        s.width = std::min(s.width, columns - s.left + 1);
    }
}

template <class SetFn>
int SetOneCell(int panel, int control, Point cell, SetFn&& set) {
    return WithTable(panel, control, [&](TableRef& t) {
        Cell* c = CellAt(t.table, cell);
        if (c == nullptr) {
            // The casts to int are needed because a lambda without a declared return type must
            // deduce the same type from each of its returns, and set returns an int.
            return static_cast<int>(UI_ERR_INDEX);
        }
        const int status = set(*c);
        // Only a successful write is marked. A setter that fails must leave the cell as it was,
        // since a partial change would go unnoticed.
        if (status == UI_OK) {
            TouchCell(t.model, t.panel, t.table, t.table.rows[static_cast<std::size_t>(cell.y - 1)],
                      *c);
        }
        return status;
    });
}

template <class GetFn>
int GetOneCell(int panel, int control, Point cell, GetFn&& get) {
    return WithTable(panel, control, [&](TableRef& t) {
        Cell* c = CellAt(t.table, cell);
        if (c == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // The getter sees the cell as const, so it cannot change it unmarked. No Touch call
        // follows, so the serial stays and WithTable reports no change.
        return get(static_cast<const Cell&>(*c));
    });
}

// Applies set to every cell of the range; the first failure is reported and
// the other cells are still written.
template <class SetFn>
int SetRange(int panel, int control, Rect range, SetFn&& set) {
    return WithTable(panel, control, [&](TableRef& t) {
        Span span;
        // Fails before any cell is written. Once past this point the call may do part of its work:
        // over a numeric and a string cell, filling in text writes the string cell and returns
        // UI_ERR_VALUE for the numeric one.
        if (!RangeSpan(t.table, range, span)) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        int result = UI_OK;
        ForEachCell(t.table, span, [&](Row& row, Cell& cell) {
            const int status = set(cell);
            if (status == UI_OK) {
                TouchCell(t.model, t.panel, t.table, row, cell);
            } else if (result == UI_OK) {
                result = status;
            }
        });
        return result;
    });
}

int InsertRingItem(Cell& cell, int index, const std::string& text, RingItems& lastSource,
                   RingItems& lastResult) {
    // All checks come before the first write. The index is tested against this cell's own list,
    // since the cells of a range may hold lists of different lengths.
    if (cell.type != CELL_RING) {
        return UI_ERR_KIND;
    }
    const int count = static_cast<int>(cell.ringItems->size());
    if (index < -1 || index > count) {
        return UI_ERR_INDEX;
    }
    // -1 appends, as does an index equal to the count; a smaller index puts the item in front of
    // the one there now.
    const int at = index == -1 ? count : index;
    // Cells of a range usually share one list: the new list is shared again.
    if (cell.ringItems != lastSource || !lastResult) {
        auto items = std::make_shared<std::vector<std::string>>(*cell.ringItems);
        items->insert(items->begin() + at, text);
        lastSource = cell.ringItems;
        lastResult = std::move(items);
    }
    cell.ringItems = lastResult;
    // A cell with nothing selected now selects the first item, which need not be the one inserted.
    if (cell.ringIndex < 0) {
        cell.ringIndex = 0;
    } else if (at <= cell.ringIndex) {
        ++cell.ringIndex;
    }
    return UI_OK;
}

int DeleteRingItems(Cell& cell, int index, int count, RingItems& lastSource,
                    RingItems& lastResult) {
    if (cell.type != CELL_RING) {
        return UI_ERR_KIND;
    }
    const int size = static_cast<int>(cell.ringItems->size());
    if (count < -1 || index < 0) {
        return UI_ERR_INDEX;
    }
    if (index >= size) {
        // Deleting from index 0 of an empty list succeeds, so a caller can clear a ring without
        // asking whether it has items. Any other index at or beyond the end is an error.
        return size == 0 && index == 0 ? static_cast<int>(UI_OK) : static_cast<int>(UI_ERR_INDEX);
    }
    // One past the last item to go, counted from 0. With 5 items, index 1 and count 2 this is 3,
    // so items 1 and 2 go; a count of -1 or one too large goes to the end.
    const int last = count == -1 ? size : std::min(size, index + count);
    // The same sharing as in InsertRingItem: the erase works on a copy, which is handed on to the
    // following cells with the same source list.
    if (cell.ringItems != lastSource || !lastResult) {
        auto items = std::make_shared<std::vector<std::string>>(*cell.ringItems);
        items->erase(items->begin() + index, items->begin() + last);
        lastSource = cell.ringItems;
        // An emptied list is replaced by EmptyRingItems(), not by null, because readers of ring
        // cells dereference the list unchecked.
        lastResult = items->empty() ? EmptyRingItems() : RingItems(std::move(items));
    }
    cell.ringItems = lastResult;
    // A selection behind the gap moves down with its text; one inside the gap falls back to the
    // first item, or to -1 when none is left. With items 1 and 2 of 5 deleted, index 4 becomes 2
    // and index 2 becomes 0.
    if (cell.ringIndex >= last) {
        cell.ringIndex -= last - index;
    } else if (cell.ringIndex >= index) {
        cell.ringIndex = cell.ringItems->empty() ? -1 : 0;
    }
    return UI_OK;
}

MenuItem* FindMenuItem(Table& table, int item) {
    // Separators are passed over by their flag because they are not given an id of their own;
    // whatever their id field holds must not match a caller's item.
    for (MenuItem& m : table.menu) {
        if (!m.separator && m.id == item) {
            return &m;
        }
    }
    return nullptr;
}

int MenuPosition(const Table& table, int beforeItem) {
    // The place in the menu where a new entry goes. For a menu of item 5, a separator and item 7,
    // beforeItem 7 gives 2 and -1 gives 3, the end; an id not in the menu gives -1, which the
    // callers report as UI_ERR_INDEX.
    if (beforeItem == -1) {
        return static_cast<int>(table.menu.size());
    }
    for (std::size_t i = 0; i < table.menu.size(); ++i) {
        if (!table.menu[i].separator && table.menu[i].id == beforeItem) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// 1. Columns -----------------------------------------------------------------

int InsertTableColumns(int panel, int control, int index, int count, CellType cellType) {
    return WithTable(panel, control, [&](TableRef& t) {
        const int columns = static_cast<int>(t.table.columns.size());
        // Valid places are -1, for the end, and 1 to columns + 1, which also appends. A cell type
        // out of range is reported as UI_ERR_INDEX too. Nothing has been changed when this fails.
        if (count < 1 || (index != -1 && (index < 1 || index > columns + 1)) ||
            cellType < CELL_NUMERIC || cellType > CELL_BUTTON) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // From the 1-based column to an offset: index 2 of 3 columns is offset 1, so the new
        // columns stand before the old second one. The active cell and the selection keep their
        // numbers and are not shifted.
        const int at = index == -1 ? columns : index - 1;
        Column column;
        column.cellType = cellType;
        t.table.columns.insert(t.table.columns.begin() + at, static_cast<std::size_t>(count),
                               column);
        // Each row gets its new cells at the same offset as the new columns. Without this the rows
        // would be shorter than the column list, and CellAt would index past their end.
        for (Row& row : t.table.rows) {
            row.cells.insert(row.cells.begin() + at, static_cast<std::size_t>(count),
                             FreshCell(column));
        }
        TouchTableStructure(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int DeleteTableColumns(int panel, int control, int index, int count) {
    return WithTable(panel, control, [&](TableRef& t) {
        const int columns = static_cast<int>(t.table.columns.size());
        if (index < 1 || index > columns || count < -1 || count == 0) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // The last column to go, 1-based, which is also the end offset erase expects. With 5
        // columns, index 4 and count 3 it is min(5, 6) = 5, so offsets 3 and 4 are erased.
        const int last = count == -1 ? columns : std::min(columns, index + count - 1);
        t.table.columns.erase(t.table.columns.begin() + (index - 1),
                              t.table.columns.begin() + last);
        // The same offsets are removed from each row, to keep one cell per column.
        for (Row& row : t.table.rows) {
            row.cells.erase(row.cells.begin() + (index - 1), row.cells.begin() + last);
        }
        // Must follow both erasures, as it reads the new sizes, and precedes the Touch call so
        // that the change is marked with the table's state already corrected.
        KeepStateInside(t.table);
        TouchTableStructure(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int GetNumTableColumns(int panel, int control, int& count) {
    return WithTable(panel, control, [&](TableRef& t) {
        count = static_cast<int>(t.table.columns.size());
        return static_cast<int>(UI_OK);
    });
}

int SetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute, int value) {
    return WithTable(panel, control, [&](TableRef& t) {
        if (column < 1 || column > static_cast<int>(t.table.columns.size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        Column& c = t.table.columns[static_cast<std::size_t>(column - 1)];
        // Cell type, data type and ring arrow set here serve as the pattern for rows inserted
        // later, through FreshCell; existing cells keep theirs. To change those, use
        // SetTableCellRangeAttribute.
        switch (attribute) {
            case ColumnAttr::CellType:
                if (value < CELL_NUMERIC || value > CELL_BUTTON) {
                    return static_cast<int>(UI_ERR_VALUE);
                }
                c.cellType = static_cast<CellType>(value);
                break;
            case ColumnAttr::DataType:
                if (value != DATA_INT && value != DATA_DOUBLE) {
                    return static_cast<int>(UI_ERR_VALUE);
                }
                c.dataType = static_cast<DataType>(value);
                break;
            case ColumnAttr::Width:
                c.width = std::max(0, value);
                break;
            case ColumnAttr::LabelWrap:
                c.labelWrap = value != 0;
                break;
            case ColumnAttr::LabelCentred:
                c.labelCentred = value != 0;
                break;
            case ColumnAttr::LabelPointSize:
                c.labelPointSize = std::max(0, value);
                break;
            case ColumnAttr::HideRingArrow:
                c.hideRingArrow = value != 0;
                break;
            default:
                return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        // One new serial stamps the column, the table's cells and the panel's content. Taking it
        // is also what lets WithTable see the change. The refused values above return before it,
        // so they count as no change.
        c.changed = ++t.model.serial;
        t.table.cellsChanged = c.changed;
        t.panel.contentChanged = c.changed;
        return static_cast<int>(UI_OK);
    });
}

int SetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute,
                            const std::string& value) {
    return WithTable(panel, control, [&](TableRef& t) {
        if (column < 1 || column > static_cast<int>(t.table.columns.size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        Column& c = t.table.columns[static_cast<std::size_t>(column - 1)];
        // The label's text and font are the column attributes of text type; the integer overload
        // does not accept them, nor this one the others.
        if (attribute == ColumnAttr::LabelText) {
            c.label = value;
        } else if (attribute == ColumnAttr::LabelFont) {
            c.labelFont = value;
        } else {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        c.changed = ++t.model.serial;
        t.table.cellsChanged = c.changed;
        t.panel.contentChanged = c.changed;
        return static_cast<int>(UI_OK);
    });
}

int GetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute, int& value) {
    return WithTable(panel, control, [&](TableRef& t) {
        if (column < 1 || column > static_cast<int>(t.table.columns.size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        const Column& c = t.table.columns[static_cast<std::size_t>(column - 1)];
        // Hands back what the integer setter stored: clamped widths and point sizes, flags as 1 or
        // 0. The column's cell type says nothing certain about its cells, which may have been
        // changed one by one.
        switch (attribute) {
            case ColumnAttr::CellType:
                value = c.cellType;
                return static_cast<int>(UI_OK);
            case ColumnAttr::DataType:
                value = c.dataType;
                return static_cast<int>(UI_OK);
            case ColumnAttr::Width:
                value = c.width;
                return static_cast<int>(UI_OK);
            case ColumnAttr::LabelWrap:
                value = c.labelWrap ? 1 : 0;
                return static_cast<int>(UI_OK);
            case ColumnAttr::LabelCentred:
                value = c.labelCentred ? 1 : 0;
                return static_cast<int>(UI_OK);
            case ColumnAttr::LabelPointSize:
                value = c.labelPointSize;
                return static_cast<int>(UI_OK);
            case ColumnAttr::HideRingArrow:
                value = c.hideRingArrow ? 1 : 0;
                return static_cast<int>(UI_OK);
            default:
                return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
    });
}

int GetTableColumnAttribute(int panel, int control, int column, ColumnAttr attribute,
                            std::string& value) {
    return WithTable(panel, control, [&](TableRef& t) {
        if (column < 1 || column > static_cast<int>(t.table.columns.size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        const Column& c = t.table.columns[static_cast<std::size_t>(column - 1)];
        if (attribute == ColumnAttr::LabelText) {
            value = c.label;
        } else if (attribute == ColumnAttr::LabelFont) {
            value = c.labelFont;
        } else {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        return static_cast<int>(UI_OK);
    });
}

// 2. Rows --------------------------------------------------------------------

int InsertTableRows(int panel, int control, int index, int count) {
    return WithTable(panel, control, [&](TableRef& t) {
        const int rows = static_cast<int>(t.table.rows.size());
        // As for columns, -1 and rows + 1 both append. With no rows yet, index 1 and -1 mean the
        // same.
        if (count < 1 || (index != -1 && (index < 1 || index > rows + 1))) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        const int at = index == -1 ? rows : index - 1;
        // One row is built with a fresh cell per column and then copied count times. In a table
        // without columns the rows have no cells; InsertTableColumns fills them up later.
        Row row;
        row.cells.reserve(t.table.columns.size());
        for (const Column& column : t.table.columns) {
            row.cells.push_back(FreshCell(column));
        }
        t.table.rows.insert(t.table.rows.begin() + at, static_cast<std::size_t>(count), row);
        TouchTableStructure(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int DeleteTableRows(int panel, int control, int index, int count) {
    return WithTable(panel, control, [&](TableRef& t) {
        const int rows = static_cast<int>(t.table.rows.size());
        if (index < 1 || index > rows || count < -1 || count == 0) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // With 10 rows, index 8 and count 5 this is min(10, 12) = 10: rows 8 to 10 go, and a count
        // that is too large is no error. A count of -1 deletes from index to the end.
        const int last = count == -1 ? rows : std::min(rows, index + count - 1);
        t.table.rows.erase(t.table.rows.begin() + (index - 1), t.table.rows.begin() + last);
        KeepStateInside(t.table);
        TouchTableStructure(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int GetNumTableRows(int panel, int control, int& count) {
    return WithTable(panel, control, [&](TableRef& t) {
        count = static_cast<int>(t.table.rows.size());
        return static_cast<int>(UI_OK);
    });
}

// 3. Cell values and attributes ----------------------------------------------

int SetTableCellVal(int panel, int control, Point cell, int value) {
    return SetOneCell(panel, control, cell, [value](Cell& c) { return SetCellInt(c, value); });
}

int SetTableCellVal(int panel, int control, Point cell, double value) {
    return SetOneCell(panel, control, cell, [value](Cell& c) { return SetCellDouble(c, value); });
}

int SetTableCellVal(int panel, int control, Point cell, const std::string& value) {
    return SetOneCell(panel, control, cell, [&value](Cell& c) { return SetCellText(c, value); });
}

int GetTableCellVal(int panel, int control, Point cell, int& value) {
    return GetOneCell(panel, control, cell,
                      [&value](const Cell& c) { return GetCellInt(c, value); });
}

int GetTableCellVal(int panel, int control, Point cell, double& value) {
    return GetOneCell(panel, control, cell, [&value](const Cell& c) {
        // Only numeric cells have a double value. A picture cell can be read through the int
        // overload but not through this one.
        if (c.type != CELL_NUMERIC) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        value = c.number;
        return static_cast<int>(UI_OK);
    });
}

int GetTableCellVal(int panel, int control, Point cell, std::string& value) {
    return GetOneCell(panel, control, cell,
                      [&value](const Cell& c) { return GetCellText(c, value); });
}

int FillTableCellRange(int panel, int control, Rect range, int value) {
    // Each cell judges the value by its own type, so a range of mixed types is partly filled and
    // the first refusal is returned. The other two overloads work in the same way.
    return SetRange(panel, control, range, [value](Cell& c) { return SetCellInt(c, value); });
}

int FillTableCellRange(int panel, int control, Rect range, double value) {
    return SetRange(panel, control, range, [value](Cell& c) { return SetCellDouble(c, value); });
}

int FillTableCellRange(int panel, int control, Rect range, const std::string& value) {
    return SetRange(panel, control, range, [&value](Cell& c) { return SetCellText(c, value); });
}

int SetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute, int value) {
    return SetOneCell(panel, control, cell,
                      [=](Cell& c) { return SetCellIntAttribute(c, attribute, value); });
}

int SetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute,
                          const std::string& value) {
    return SetOneCell(panel, control, cell,
                      [&](Cell& c) { return SetCellTextAttribute(c, attribute, value); });
}

int GetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute, int& value) {
    return GetOneCell(panel, control, cell,
                      [&](const Cell& c) { return GetCellIntAttribute(c, attribute, value); });
}

int GetTableCellAttribute(int panel, int control, Point cell, CellAttr attribute,
                          std::string& value) {
    return GetOneCell(panel, control, cell, [&](const Cell& c) {
        if (attribute != CellAttr::TextFont) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        value = c.font;
        return static_cast<int>(UI_OK);
    });
}

int SetTableCellRangeAttribute(int panel, int control, Rect range, CellAttr attribute, int value) {
    // Cells that refuse the value are skipped and the first error is returned. The setter checks
    // value and attribute alone, so here a refusal strikes the whole range alike.
    return SetRange(panel, control, range,
                    [=](Cell& c) { return SetCellIntAttribute(c, attribute, value); });
}

int SetTableCellRangeAttribute(int panel, int control, Rect range, CellAttr attribute,
                               const std::string& value) {
    return SetRange(panel, control, range,
                    [&](Cell& c) { return SetCellTextAttribute(c, attribute, value); });
}

// 4. Ring cells --------------------------------------------------------------

int InsertTableCellRingItem(int panel, int control, Point cell, int index,
                            const std::string& text) {
    // These two remember the last list copied and are meant for ranges. For a single cell they
    // start empty and only force the copy, which is still needed because other cells may share the
    // list.
    RingItems source;
    RingItems result;
    return SetOneCell(panel, control, cell,
                      [&](Cell& c) { return InsertRingItem(c, index, text, source, result); });
}

int InsertTableCellRangeRingItem(int panel, int control, Rect range, int index,
                                 const std::string& text) {
    // Both live for this one call: cells of the range that shared a list before share the new one
    // afterwards, instead of holding a copy each.
    RingItems source;
    RingItems result;
    return SetRange(panel, control, range,
                    [&](Cell& c) { return InsertRingItem(c, index, text, source, result); });
}

int DeleteTableCellRingItems(int panel, int control, Point cell, int index, int count) {
    RingItems source;
    RingItems result;
    return SetOneCell(panel, control, cell,
                      [&](Cell& c) { return DeleteRingItems(c, index, count, source, result); });
}

int DeleteTableCellRangeRingItems(int panel, int control, Rect range, int index, int count) {
    // As for inserting, the pair lasts for one call. Cells of the range that are not rings yield
    // UI_ERR_KIND, while the ring cells still lose their items.
    RingItems source;
    RingItems result;
    return SetRange(panel, control, range,
                    [&](Cell& c) { return DeleteRingItems(c, index, count, source, result); });
}

int GetNumTableCellRingItems(int panel, int control, Point cell, int& count) {
    return GetOneCell(panel, control, cell, [&](const Cell& c) {
        if (c.type != CELL_RING) {
            return static_cast<int>(UI_ERR_KIND);
        }
        count = static_cast<int>(c.ringItems->size());
        return static_cast<int>(UI_OK);
    });
}

int GetTableCellRingIndexFromValue(int panel, int control, Point cell, int& index,
                                   const std::string& text) {
    return GetOneCell(panel, control, cell, [&](const Cell& c) {
        if (c.type != CELL_RING) {
            return static_cast<int>(UI_ERR_KIND);
        }
        const std::vector<std::string>& items = *c.ringItems;
        auto found = std::find(items.begin(), items.end(), text);
        // A text not in the list is no error: the call returns UI_OK with index -1, so callers
        // must test the index as well as the status.
        index = found == items.end() ? -1 : static_cast<int>(found - items.begin());
        return static_cast<int>(UI_OK);
    });
}

int GetTableCellRingValueFromIndex(int panel, int control, Point cell, int index,
                                   std::string& text) {
    return GetOneCell(panel, control, cell, [&](const Cell& c) {
        if (c.type != CELL_RING) {
            return static_cast<int>(UI_ERR_KIND);
        }
        // Ring indices count from 0, unlike rows and columns, which count from 1. On failure the
        // output text is left as it was.
        if (index < 0 || index >= static_cast<int>(c.ringItems->size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        text = (*c.ringItems)[static_cast<std::size_t>(index)];
        return static_cast<int>(UI_OK);
    });
}

int SetTableCellValFromIndex(int panel, int control, Point cell, int index) {
    return SetOneCell(panel, control, cell, [index](Cell& c) {
        if (c.type != CELL_RING) {
            return static_cast<int>(UI_ERR_KIND);
        }
        // Selecting by index can reach the second of two equal items, which selecting by text
        // cannot. The index -1 is refused, so this call does not clear a selection.
        if (index < 0 || index >= static_cast<int>(c.ringItems->size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        c.ringIndex = index;
        return static_cast<int>(UI_OK);
    });
}

// 5. Selection, active cell, the cell under a point -------------------------

int SetTableSelection(int panel, int control, Rect range) {
    return WithTable(panel, control, [&](TableRef& t) {
        Span span;
        // A height or width of 0 clears the selection, and this is tested first because RangeSpan
        // does not look at it as a request of its own.
        if (range.height == 0 || range.width == 0) {
            t.table.selection = Rect{};
        } else if (!RangeSpan(t.table, range, span) || span.lastRow < span.firstRow ||
                   span.lastColumn < span.firstColumn) {
            return static_cast<int>(UI_ERR_INDEX);
        } else {
            // The cut span is stored, not the caller's range, so TO_EDGE becomes a real size: in a
            // table of 6 rows, top 3 to the edge is kept as height 4. Rows added later do not join
            // it, and KeepStateInside can compute with the sizes.
            t.table.selection =
                Rect{span.firstRow, span.firstColumn, span.lastRow - span.firstRow + 1,
                     span.lastColumn - span.firstColumn + 1};
        }
        TouchTableState(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int GetTableSelection(int panel, int control, Rect& range) {
    return WithTable(panel, control, [&](TableRef& t) {
        range = t.table.selection;
        return static_cast<int>(UI_OK);
    });
}

int SetActiveTableCell(int panel, int control, Point cell) {
    return WithTable(panel, control, [&](TableRef& t) {
        // The position must be an existing cell, so the label row 0 cannot become active. The
        // selection is not touched.
        if (CellAt(t.table, cell) == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        t.table.activeCell = cell;
        TouchTableState(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int ShowTableCell(int panel, int control, Point cell) {
    return WithTable(panel, control, [&](TableRef& t) {
        if (CellAt(t.table, cell) == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // The touch comes before showRequest takes the serial, so the request carries the number
        // as it stands after this change. The active cell and the selection stay where they are.
        TouchTableState(t.model, t.panel, t.table);
        t.table.shownCell = cell;
        t.table.showRequest = t.model.serial;
        return static_cast<int>(UI_OK);
    });
}

int GetActiveTableCell(int panel, int control, Point& cell) {
    return WithTable(panel, control, [&](TableRef& t) {
        cell = t.table.activeCell;
        return static_cast<int>(UI_OK);
    });
}

int GetTableCellFromPoint(int panel, int control, Point point, Point& cell) {
    return WithTable(panel, control, [&](TableRef& t) {
        const Rect& g = t.control.geometry;
        const Table& table = t.table;
        // A miss is not an error: the output starts as Point{} and the call returns UI_OK, so the
        // caller has to look at the cell.
        cell = Point{};
        // The point is taken in the same coordinates as the control's geometry and made relative
        // to the control's corner. The right and bottom edges no longer belong to it.
        const int x = point.x - g.left;
        const int y = point.y - g.top;
        if (x < 0 || y < 0 || x >= g.width || y >= g.height) {
            return static_cast<int>(UI_OK);
        }
        const int labelsWidth = table.rowLabelsVisible ? table.rowLabelsWidth : 0;
        int column = 0;
        // Only points right of the row labels can hit a column; otherwise a column scrolled to the
        // left would be found under the labels.
        if (x >= labelsWidth) {
            // Scrolling moves the first column to the left. With labels 40 wide, scrollX 30 and
            // columns of 50, the first spans 10 to 59 and the second 60 to 109, so x = 70 is
            // column 2.
            int left = labelsWidth - table.scrollX;
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                const int right = left + table.columns[i].width;
                if (x >= left && x < right) {
                    column = static_cast<int>(i) + 1;
                    break;
                }
                left = right;
            }
        }
        if (y < table.columnLabelsHeight) {
            // A hit on the column labels is reported as row 0. The column is 0 over the corner
            // above the row labels or to the right of the last column.
            cell = Point{column, 0};
            return static_cast<int>(UI_OK);
        }
        // Whole rows are counted by integer division, so rowHeight must not be 0. With labels 20
        // high, rows of 18 and no scrolling, y = 56 gives 36 / 18 + 1 = row 3.
        const int row = (y - table.columnLabelsHeight + table.scrollY) / table.rowHeight + 1;
        // Below the last row, or with no column hit, the cell stays Point{}. A point on a row's
        // label therefore does not tell which row it was.
        if (row <= static_cast<int>(table.rows.size()) && column > 0) {
            cell = Point{column, row};
        }
        return static_cast<int>(UI_OK);
    });
}

int SetTableScrollOffset(int panel, int control, int x, int y) {
    return WithTable(panel, control, [&](TableRef& t) {
        // Negative offsets become 0; there is no upper limit. No Touch call follows, so the model
        // is not reported as changed. GetTableCellFromPoint uses the offsets from then on.
        t.table.scrollX = std::max(0, x);
        t.table.scrollY = std::max(0, y);
        return static_cast<int>(UI_OK);
    });
}

// 6. The context menu --------------------------------------------------------

int HideBuiltInCtrlMenuItems(int panel, int control) {
    return WithTable(panel, control, [&](TableRef& t) {
        t.table.builtInMenuHidden = true;
        TouchTableState(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

int NewCtrlMenuItem(int panel, int control, const std::string& itemName, int beforeItem,
                    MenuItemCallback callback, void* callbackData) {
    return WithTable(panel, control, [&](TableRef& t) {
        const int at = MenuPosition(t.table, beforeItem);
        if (at < 0) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        MenuItem item;
        // Ids count up for each table and do not depend on the position, so an item keeps its id
        // when others are inserted before it.
        item.id = t.table.nextMenuId++;
        item.name = itemName;
        item.callback = callback;
        // The pointer is kept as given and not owned; what it points to must live as long as the
        // item can be chosen.
        item.callbackData = callbackData;
        t.table.menu.insert(t.table.menu.begin() + at, item);
        TouchTableState(t.model, t.panel, t.table);
        // The id is the return value of the whole call, in the place where the other calls return
        // a status. Callers need it for beforeItem and for the menu attributes.
        return item.id;
    });
}

int InsertSeparatorCtrlMenuItem(int panel, int control, int beforeItem) {
    return WithTable(panel, control, [&](TableRef& t) {
        const int at = MenuPosition(t.table, beforeItem);
        if (at < 0) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        MenuItem separator;
        // The flag keeps the separator out of lookups by id: it cannot be named as beforeItem or
        // have its attributes set. UI_OK is returned, as there is no id to hand out.
        separator.separator = true;
        t.table.menu.insert(t.table.menu.begin() + at, separator);
        TouchTableState(t.model, t.panel, t.table);
        return static_cast<int>(UI_OK);
    });
}

namespace {

// fn(item) on a menu item of the table; `changes` marks the table changed.
template <class Fn>
int WithMenuItem(int panel, int control, int item, bool changes, Fn&& fn) {
    return WithTable(panel, control, [&](TableRef& t) {
        MenuItem* m = FindMenuItem(t.table, item);
        if (m == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        const int status = fn(*m);
        // The getters pass false for changes, so reading an attribute does not mark the table; a
        // setter that refused its attribute does not either.
        if (status == UI_OK && changes) {
            TouchTableState(t.model, t.panel, t.table);
        }
        return status;
    });
}

}  // namespace

int SetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute, int value) {
    return WithMenuItem(panel, control, item, true, [&](MenuItem& m) {
        // The int overloads know only Dimmed and the text overloads only ItemName; a mismatch ends
        // in UI_ERR_ATTRIBUTE with the item unchanged.
        if (attribute != MenuAttr::Dimmed) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        m.dimmed = value != 0;
        return static_cast<int>(UI_OK);
    });
}

int SetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute,
                         const std::string& value) {
    return WithMenuItem(panel, control, item, true, [&](MenuItem& m) {
        if (attribute != MenuAttr::ItemName) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        m.name = value;
        return static_cast<int>(UI_OK);
    });
}

int GetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute, int& value) {
    return WithMenuItem(panel, control, item, false, [&](MenuItem& m) {
        if (attribute != MenuAttr::Dimmed) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        value = m.dimmed ? 1 : 0;
        return static_cast<int>(UI_OK);
    });
}

int GetCtrlMenuAttribute(int panel, int control, int item, MenuAttr attribute, std::string& value) {
    return WithMenuItem(panel, control, item, false, [&](MenuItem& m) {
        if (attribute != MenuAttr::ItemName) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        value = m.name;
        return static_cast<int>(UI_OK);
    });
}

// 7. Clipboard ---------------------------------------------------------------

int ClipboardPutTableVals(int panel, int control, Rect range) {
    return WithTable(panel, control, [&](TableRef& t) {
        Span span;
        if (!RangeSpan(t.table, range, span)) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // The copy is built aside and replaces the model's clipboard in one step at the end, so a
        // refused range leaves the old content. A range that is valid but covers no cells replaces
        // it with an empty one.
        std::vector<std::vector<ClipValue>> copied;
        for (int r = span.firstRow; r <= span.lastRow; ++r) {
            std::vector<ClipValue> line;
            const Row& row = t.table.rows[static_cast<std::size_t>(r - 1)];
            for (int c = span.firstColumn; c <= span.lastColumn; ++c) {
                const Cell& cell = row.cells[static_cast<std::size_t>(c - 1)];
                ClipValue value;
                // The number is copied from each kind of cell, but isNumber tells whether it
                // counts: a string cell may still hold a number from an earlier type.
                value.isNumber = cell.type == CELL_NUMERIC;
                value.number = cell.number;
                // 0 marks a value without an image; pasting tests for image > 0.
                value.image = cell.type == CELL_PICTURE ? cell.image : 0;
                // The status is ignored on purpose: numeric and picture cells have no text, and
                // theirs stays empty. A ring cell gives the text of its selected item, not its
                // index.
                GetCellText(cell, value.text);
                line.push_back(std::move(value));
            }
            copied.push_back(std::move(line));
        }
        t.model.clipboard = std::move(copied);
        return static_cast<int>(UI_OK);
    });
}

int ClipboardGetTableVals(int panel, int control, Rect range) {
    return WithTable(panel, control, [&](TableRef& t) {
        // Only the top-left corner of the range is used, and it must be an existing cell. How far
        // the paste reaches depends on the clipboard and the table, not on the range's height and
        // width.
        if (CellAt(t.table, Point{range.left, range.top}) == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        const auto& clip = t.model.clipboard;
        for (std::size_t i = 0; i < clip.size(); ++i) {
            const int r = range.top + static_cast<int>(i);
            // Lines beyond the last row are dropped, as are values beyond the last column: three
            // copied lines pasted at row 4 of 5 fill rows 4 and 5. The table does not grow.
            if (r > static_cast<int>(t.table.rows.size())) {
                break;
            }
            Row& row = t.table.rows[static_cast<std::size_t>(r - 1)];
            for (std::size_t j = 0; j < clip[i].size(); ++j) {
                const int c = range.left + static_cast<int>(j);
                if (c > static_cast<int>(t.table.columns.size())) {
                    break;
                }
                Cell& cell = row.cells[static_cast<std::size_t>(c - 1)];
                const ClipValue& value = clip[i][j];
                // Starts as a failure, so a value that finds no matching conversion below leaves
                // its cell unwritten and unmarked. Such cells do not show in the result, which is
                // UI_OK once the corner was valid.
                int status = UI_ERR_VALUE;
                if (cell.type == CELL_NUMERIC) {
                    if (value.isNumber) {
                        status = SetCellDouble(cell, value.number);
                    } else {
                        char* end = nullptr;
                        const double number = std::strtod(value.text.c_str(), &end);
                        // The whole text must be a number: "12" is taken, "12 V" is not. The test
                        // for empty text is needed because strtod stops at once there, with end on
                        // the terminator, and the cell would become 0. The decimal sign strtod
                        // accepts follows the C locale.
                        if (!value.text.empty() && end != nullptr && *end == '\0') {
                            status = SetCellDouble(cell, number);
                        }
                    }
                } else if (cell.type == CELL_PICTURE) {
                    // Only a value copied from a picture cell with an image above 0 is pasted into
                    // a picture cell; numbers and texts are passed over.
                    if (value.image > 0) {
                        status = SetCellInt(cell, value.image);
                    }
                } else if (value.isNumber) {
                    char text[64];
                    // Fifteen significant digits write 0.1 as "0.1", where 17 would show its
                    // binary error. A ring cell needs an item equal to this text: 5.0 is written
                    // "5" and does not match an item "5.0".
                    std::snprintf(text, sizeof text, "%.15g", value.number);
                    status = SetCellText(cell, text);
                } else {
                    // A value copied from a picture has empty text, so it empties a string or
                    // button cell. A ring cell changes only when the text is one of its items.
                    status = SetCellText(cell, value.text);
                }
                if (status == UI_OK) {
                    TouchCell(t.model, t.panel, t.table, row, cell);
                }
            }
        }
        return static_cast<int>(UI_OK);
    });
}
