#pragma once

// The panel that holds the table in use (the main panel, or the
// active-period editor while it is open): locking its command buttons while
// one row is applied to the instrument, bringing it to the front, and the
// hooks through which the table reaches the shell above it.

#include "UiTypes.h"

// Which buttons DimmAllAvailable dimmed: 1 for a button it found usable and
// dimmed, 0 for one that was dimmed already; and the panel that held the
// table then, whose buttons the restore gives back even when the editor has
// opened or closed in between.
struct DimmStructure {
    int newDimmed = 0;
    int undoDimmed = 0;
    int redoDimmed = 0;
    int runDimmed = 0;
    int connectDimmed = 0;
    int loadDimmed = 0;
    int saveDimmed = 0;
    int tableDimmed = 0;
    int pauseDimmed = 0;
    int panel = 0;
};

// Under Measure.lock dims every usable command button of the panel of the
// table in use and returns which ones it dimmed.
DimmStructure DimmAllAvailable();
// Under Measure.lock re-enables exactly the buttons flagged in record, on
// the panel the record names.
void RestoreDimmStructure(DimmStructure record);
// Makes the panel of the table in use the owner of the message boxes
// (Main.windowHandle) and, when another panel is active, displays it and
// hides the active one.
void SetTablePanelTopmost();

// Hooks into the shell, installed by its start-up before any thread runs.
// Each default does nothing, so the table works without the shell.
//   SetGuiAsMainStateHook  presents Main.state on the main panel
//   Table*MenuHook         the context-menu items 1 "Copy", 2 "Paste" and
//                          (IP edition) 3 "Paste preset from instrument"
extern void (*SetGuiAsMainStateHook)();
extern MenuItemCallback TableCopyMenuHook;
extern MenuItemCallback TablePasteMenuHook;
extern MenuItemCallback TablePastePresetMenuHook;

// Calls SetGuiAsMainStateHook.
void SetGuiAsMainState();
