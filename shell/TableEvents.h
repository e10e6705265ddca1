#pragma once

// The table's events: the callback of the configuration and measurement
// table (on the main panel, and on the active-period editor's copy of it),
// the three items of its context menu, and the copies of the IP presets
// panel that list the instrument's presets beside the table. All run on the
// user-interface thread.
//
// While the table is configured an edit is checked and recorded as one undo
// step, the pictures of column 1 add and delete entries, a click on a row's
// status picture applies that row once, a column label fills the column with
// the active cell's value, an "Active period" cell opens the editor, and
// rows and IP presets are pasted. While cycles exist the pointer over an
// alias shows the entry's tool tip, the menu chooses rows for the log viewer
// and, paused or stopped, a click on an alias applies that row by hand.

// TABLE_CONFIGURATION and the editor's copy of it.
int onTableChange(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);

// The context menu, installed as the table's menu hooks. Item 1 "Copy"
// ("Show log view" while cycles exist), item 2 "Paste" ("Add to log view"),
// item 3 "Paste preset from instrument" (IP edition).
void onTableCopy(int panel, int control, int item, void* callbackData);
void onTablePaste(int panel, int control, int item, void* callbackData);
void onTablePastePreset(int panel, int control, int item, void* callbackData);

// A copy of PANEL_IP_P: it closes itself when it loses the focus, with its
// close button, or once a preset has been double-clicked into the row.
int onIpPresetsPanel(int panel, int event, void* callbackData, int eventData1, int eventData2);
int onIpPresetsQuit(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int onIpPresetsList(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);

// The column fills that a label click started and that have not ended yet.
int FillColumnRunning();
