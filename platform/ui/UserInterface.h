#pragma once

// The program's user-interface library: a retained model of panels and
// controls that any thread may call. One mutex guards the model; every call
// holds it briefly and never calls out or waits while holding it. Callbacks
// run on the main thread (the thread in RunUserInterface, or the one that
// calls DispatchUserInterfaceEvents) without the lock, one at a time, in the
// order their events arrived. A view (the Qt widgets, UiView.h) draws the
// model and turns the operator's input into queued events; without a view
// the model works on its own and tests drive it with simulated events.
//
// Handles: a panel handle is a positive int given by LoadPanel or
// DuplicatePanel. A control is named by its constant (its resource id plus
// one) on its panel.
//
// Contents
//   1. Panels: load, duplicate, display, hide, discard, active panel,
//      attributes, panel callback, the sizing rectangle
//   2. Controls: values, attributes, bounding rectangle, focus, duplicate,
//      discard, control callback
//   3. Rings and list boxes: items, index, value lookups
//   4. Pictures: images of picture controls and buttons
//   5. The event loop: RunUserInterface, QuitUserInterface, the main callback,
//      ProcessDrawEvents
//   6. Callbacks bound by name
//   7. The pointer, its shape, and the time
//   8. System attributes
//   9. Popups (UiPopups.h)
// Tables are in UiTable.h, graphs in UiGraph.h, the resources in
// UiResource.h, and the view's side of the model in UiView.h.

#include <string>

#include "UiPopups.h"
#include "UiTypes.h"

// 1. Panels ------------------------------------------------------------------

// Loads panel `panelConstant` of the built-in resource `resource` ("gui.uir")
// as a child of `parent` (0: a top-level window). Returns the new panel's
// handle, or UI_ERR_RESOURCE / UI_ERR_LOAD (negative). The panel starts
// hidden; its callbacks are bound by name (section 6).
int LoadPanel(int parent, const std::string& resource, int panelConstant);
// A copy of `panel` with its controls, values and callbacks, as a child of
// `destParent` (0: top-level) at top, left. Returns the handle or a negative
// code.
int DuplicatePanel(int destParent, int panel, int top, int left);
// Shows the panel and makes it the active panel.
int DisplayPanel(int panel);
int HidePanel(int panel);
// Removes the panel with its child panels; their queued events are dropped.
int DiscardPanel(int panel);
// The active panel, 0 when none.
int GetActivePanel();
int SetActivePanel(int panel);

int SetPanelAttribute(int panel, PanelAttr attribute, int value);
int SetPanelAttribute(int panel, PanelAttr attribute, const std::string& value);
int GetPanelAttribute(int panel, PanelAttr attribute, int& value);
int GetPanelAttribute(int panel, PanelAttr attribute, std::string& value);

int InstallPanelCallback(int panel, PanelCallback callback, void* callbackData);

// Only inside a panel callback for EVENT_PANEL_SIZING: the rectangle the
// panel is about to take, which the callback may change (top, left, height,
// width). Outside it both return UI_ERR_VALUE.
int GetPanelSizingRect(Rect& rect);
int SetPanelSizingRect(const Rect& rect);

// 2. Controls ----------------------------------------------------------------

// Values by kind:
//   String, TextMessage   text
//   Numeric, NumericSlide int or double (kept within the range; an integer
//                         numeric rounds a double)
//   Checkbox              int 0 or 1
//   Ring, ListBox         the selected item's value (int or text, as the
//                         items hold); setting selects the item of that value
// Other kinds have no value (UI_ERR_KIND).
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const std::string& value);
int GetCtrlVal(int panel, int control, int& value);
int GetCtrlVal(int panel, int control, double& value);
int GetCtrlVal(int panel, int control, std::string& value);

int SetCtrlAttribute(int panel, int control, CtrlAttr attribute, int value);
int SetCtrlAttribute(int panel, int control, CtrlAttr attribute, double value);
int SetCtrlAttribute(int panel, int control, CtrlAttr attribute, const std::string& value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attribute, int& value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attribute, double& value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attribute, std::string& value);

// The control's rectangle in its panel (label not included).
int GetCtrlBoundingRect(int panel, int control, Rect& rect);

// Keyboard focus: the panel's active control.
int SetActiveCtrl(int panel, int control);
int GetActiveCtrl(int panel, int& control);

// A copy of the control (values, items, cells, callback) on destPanel at top,
// left. Returns the new control's constant, or a negative code.
int DuplicateCtrl(int sourcePanel, int control, int destPanel, int top, int left);
int DiscardCtrl(int panel, int control);

int InstallCtrlCallback(int panel, int control, CtrlCallback callback, void* callbackData);

// 3. Rings and list boxes ----------------------------------------------------
// Items have a label and a value, an int or a text. `index` is 0-based; -1
// appends. The first item inserted into an empty control becomes selected;
// deleting the selected item selects item 0 (or nothing when none is left).

int InsertListItem(int panel, int control, int index, const std::string& label, int value);
int InsertListItem(int panel, int control, int index, const std::string& label,
                   const std::string& value);
// Deletes count items from index; count -1 deletes to the end.
int DeleteListItem(int panel, int control, int index, int count);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int& count);
// The selected index, -1 when nothing is selected.
int GetCtrlIndex(int panel, int control, int& index);
int SetCtrlIndex(int panel, int control, int index);
// The index of the first item with that value, -1 when there is none.
int GetIndexFromValue(int panel, int control, int& index, int value);
int GetIndexFromValue(int panel, int control, int& index, const std::string& value);
int GetValueFromIndex(int panel, int control, int index, int& value);
int GetValueFromIndex(int panel, int control, int index, std::string& value);
int GetLabelFromIndex(int panel, int control, int index, std::string& label);
// Selects the first item whose label equals `label`.
int SelectListItemByLabel(int panel, int control, const std::string& label);

// 4. Pictures ----------------------------------------------------------------
// An image is a bitmap id: a positive int naming an image file of the
// program ("clock.png"), the same id for the same name for the whole run.
// Copying an image from one control to another is GetCtrlBitmap, then
// SetCtrlBitmap; table picture cells take the same ids as their value.

int GetCtrlBitmap(int panel, int control, int& bitmap);
int SetCtrlBitmap(int panel, int control, int bitmap);
// The id of an image name (registered on first use); 0 for an empty name.
int GetImageBitmap(const std::string& imageName);
// The image name of an id; empty for 0 or an unknown id.
std::string GetBitmapImageName(int bitmap);

// 5. The event loop ----------------------------------------------------------

// Runs the main loop on the calling thread, which becomes the main thread:
// queued events and timer ticks are dispatched to their callbacks in order
// until QuitUserInterface. With a view attached the view runs the loop
// (UiView.h). Returns the code given to QuitUserInterface.
int RunUserInterface();
// Ends RunUserInterface after the callback that is running; any thread. A
// quit asked for before the loop runs ends it at once.
int QuitUserInterface(int code);
// The main callback receives EVENT_END_TASK when the session ends.
int InstallMainCallback(MainCallback callback, void* callbackData);
// Asks the view to draw the model's changes now: at once on the main thread,
// as soon as it can from any other. Without a view it does nothing.
int ProcessDrawEvents();

// 6. Callbacks bound by name -------------------------------------------------
// Resources name their callbacks ("onRun"); modules register the functions
// under those names. A control or panel is bound when it loads, and an
// unbound name is looked up again when its first event arrives, so a module
// may register after the panels have loaded.

void RegisterCtrlCallback(const std::string& name, CtrlCallback callback);
void RegisterPanelCallback(const std::string& name, PanelCallback callback);
// The name a control's or panel's callback was bound by; empty when none.
int GetCtrlCallbackName(int panel, int control, std::string& name);
int GetPanelCallbackName(int panel, std::string& name);

// 7. The pointer, its shape, and the time ------------------------------------

// The pointer's last known position relative to `panel` and the state of the
// buttons, as the view reported it (UiView.h PostPointerMove).
int GetRelativeMouseState(int panel, int& x, int& y, int& leftDown, int& rightDown);
int SetMouseCursor(PointerShape shape);
PointerShape GetMouseCursor();
// Seconds of real time on a monotonic clock, as a double: for the timing of
// the operator's gestures (a short click), not for the program's waits.
double UiTimerSeconds();

// 8. System attributes -------------------------------------------------------
int SetSystemAttribute(SystemAttr attribute, const std::string& value);
int GetSystemAttribute(SystemAttr attribute, std::string& value);
