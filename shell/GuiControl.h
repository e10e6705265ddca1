#pragma once

// The GUI module: sets up the record `Gui` (GuiRecord.h) and writes the
// window titles.

// Fills the GUI's row-state pictures from the main panel's hidden pictures,
// names the connect button, sets the connection fields' tool tips and
// readies the busy flag and the error queue. Called once by main, after the
// panels have loaded.
void Init_GuiControl();

// The title of the main panel, of the active-period editor and of the task
// bar button: the base title, and "  [" file name "]" (or "*]" with unsaved
// changes) while a settings file is named. Main thread only: other threads
// ask for it by enabling TIMER_TITLE_UPDATE.
void SetWindowTitles();
