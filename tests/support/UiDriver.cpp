/*
 * Plays the operator on the user-interface model. The edit helpers set a value and post its
 * events, and DispatchPending then runs what waits. The lookups read the panels' snapshots afresh
 * on each call and keep nothing between calls.
 */
#include "UiDriver.h"

#include <algorithm>

#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"

int DispatchPending(int passes) {
    int busy = 0;
    for (int i = 0; i < passes; ++i) {
        const DispatchResult result = DispatchUserInterfaceEvents();
        ++busy;
        // Handlers may post further events, so passes go on while more are pending; the limit ends
        // a chain that keeps feeding itself.
        if (!result.morePending) {
            break;
        }
    }
    return busy;
}

// Each step runs only if the one before returned UI_OK, so a refused value posts no event.
int TypeText(int panel, int control, const std::string& text) {
    int status = SetCtrlVal(panel, control, text);
    if (status == UI_OK) {
        status = PostUserEvent(panel, control, EVENT_VAL_CHANGED);
    }
    if (status == UI_OK) {
        status = PostUserEvent(panel, control, EVENT_COMMIT);
    }
    return status;
}

int Press(int panel, int control) {
    return PostUserEvent(panel, control, EVENT_COMMIT);
}

namespace {

// Takes the status of setting the cell, so that a failed set passes straight through. The row goes
// first: a cell with x 2 and y 5 posts 5, then 2.
int PostCellEdit(int panel, int control, Point cell, int status) {
    if (status == UI_OK) {
        status = PostUserEvent(panel, control, EVENT_VAL_CHANGED, cell.y, cell.x);
    }
    if (status == UI_OK) {
        status = PostUserEvent(panel, control, EVENT_COMMIT, cell.y, cell.x);
    }
    return status;
}

ViewChanges ReadAll() {
    ViewChanges changes;
    ReadViewChanges(0, changes);
    return changes;
}

}  // namespace

int EditTableCell(int panel, int control, Point cell, const std::string& text) {
    return PostCellEdit(panel, control, cell, SetTableCellVal(panel, control, cell, text));
}

int EditTableCell(int panel, int control, Point cell, double value) {
    return PostCellEdit(panel, control, cell, SetTableCellVal(panel, control, cell, value));
}

int FindControlByName(int panel, const std::string& name) {
    // The loop holds on to the temporary that changedPanels belongs to, so the snapshots live
    // until the loop ends.
    for (const PanelSnapshot& p : ReadAll().changedPanels) {
        if (p.panel != panel) {
            continue;
        }
        for (const ControlSnapshot& c : p.changedControls) {
            if (c.name == name) {
                return c.control;
            }
        }
    }
    // An unknown panel and an unknown name both end here.
    return 0;
}

std::vector<std::string> VisibleControlNames(int panel) {
    std::vector<std::string> names;
    for (const PanelSnapshot& p : ReadAll().changedPanels) {
        if (p.panel != panel) {
            continue;
        }
        for (const ControlSnapshot& c : p.changedControls) {
            if (c.visible) {
                names.push_back(c.name);
            }
        }
    }
    // Sorted so that a test's expected list need not follow the order of the snapshots.
    std::sort(names.begin(), names.end());
    return names;
}
