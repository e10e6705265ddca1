// Until the table module's own record and ring selection are merged in: the
// two pieces of it that the cell writers use.

#include "TableControl.h"
#include "UiTable.h"

TableRecord Table;

void SetTableCellValFromIndexViaAttribute(int panel, int control, Point cell, int index) {
    std::string text;
    GetTableCellRingValueFromIndex(panel, control, cell, index, text);
    SetTableCellVal(panel, control, cell, text);
}
