#pragma once

// The active-period editor: a second window that edits the active periods of
// the entries of one analyzer input (in the TS Router edition: of all
// entries). While it is open it takes the main panel's place: the table in
// use is its own copy of the configuration table holding the input's
// entries, and status texts go to its own status field and progress slide.
//
// Contents
//   1. Opening, selecting, closing
//   2. The editing row
//   3. The callbacks of the editor's controls
//   4. Registering the callbacks

#include "ConfigurationEntry.h"

// 1. Opening, selecting, closing ---------------------------------------------

// Opens the editor on the Input of Ape.selectedRow of the main table. The
// caller then calls SetApeRow.
void StartApe();
// Makes Ape.selectedRow the edited entry; a pending change of the previous
// entry becomes one undo step first.
void SetApeRow();
// Writes the editing row into the selected entry's "Active period" cell (or
// hides the row when nothing is selected), checks the table and requests a
// redraw. Only while the editor is open.
void UpdateApe();
// The editor's Undo and Redo buttons take the dimming of the main panel's.
void ApeCopyUndoRedoButtonState();

// 2. The editing row ---------------------------------------------------------

// The period the editing row shows, corrected: no day means every day, an
// inverted window the whole day. The controls keep what the operator set.
void GetApsFromPanel(Aps* aps);
// Shows the period in the editing row and on graph cursors 1 and 2.
void SetApsToPanel(Aps aps);

// 3. Callbacks ---------------------------------------------------------------

int onApeQuit(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);
int onApeFilter(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int onApeLine(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);

// 4. Installing the editor ---------------------------------------------------

// Registers onApeQuit, onApeFilter, onApeLine and onApeGraph by name and lets
// the table's check, undo and redo refresh the editor while it is open.
// Called once at start-up, after Init_ApeControl.
void InstallApeEditor();
