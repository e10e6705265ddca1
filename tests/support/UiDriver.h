#pragma once

// Driving the user-interface model without a view, as an operator would:
// edits applied to the model and their events posted, then dispatched on the
// test's thread, which acts as the main thread.

#include <string>
#include <vector>

#include "UiTypes.h"

// Dispatches until no event waits (at most `passes` passes). Returns the
// number of passes that dispatched something.
int DispatchPending(int passes = 100);

// The operator types a text into a string control and leaves it: the value,
// then EVENT_VAL_CHANGED and EVENT_COMMIT. Returns the first failure.
int TypeText(int panel, int control, const std::string& text);
// A click on a button: EVENT_COMMIT.
int Press(int panel, int control);
// An edit of a table cell: the value, then EVENT_VAL_CHANGED and EVENT_COMMIT
// with its row and column.
int EditTableCell(int panel, int control, Point cell, const std::string& text);
int EditTableCell(int panel, int control, Point cell, double value);

// The constant of the control with this resource name on the panel, 0 when
// none.
int FindControlByName(int panel, const std::string& name);
// The resource names of the panel's visible controls, sorted.
std::vector<std::string> VisibleControlNames(int panel);
