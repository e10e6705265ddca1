#pragma once

// The GUI module: sets up the record `Gui` (GuiRecord.h), presents the
// program state on the main panel, shows the input overview of the
// instrument's analyzers and ports, writes the window titles and greys the
// measurement results.

// Fills the GUI's row-state pictures from the main panel's hidden pictures,
// names the connect button, sets the connection fields' tool tips and
// readies the busy flag and the error queue. Called once by main, after the
// panels have loaded.
void Init_GuiControl();

// The look of Main.state (no device, configuring, ready, running) on the
// main panel: labels, images, visibility and dimming of the buttons and
// fields, the status field's background, the table's context menu. Entering
// the no-device look also drops the monitoring configurations and the undo
// history. Paused and stopped are left to the threads that enter them; any
// other state changes nothing. Takes no lock: callers may hold
// Measure.lock. Installed as SetGuiAsMainStateHook, so every module calls
// it as SetGuiAsMainState (TablePanel.h).
void PresentMainState();

// The input overview of the analyzers in Qvx: per analyzer its label and
// MAC field, per port its picture, dimmed and unframed when the edition
// cannot use it, framed when it can (green for the TS router's port,
// yellow or green by the IP-to-ASI ring in the IP edition). Hides nothing.
// In the TS Router edition with an external router it drops a router port
// that is no longer usable and takes the first usable one when none is set.
// Installed as ShowInputsHook.
void ShowInputs();
// Hides the whole overview and shows its placeholder.
void HideInputs();

// The connect button's two looks: "Connect", shown; "Disconnect", hidden
// in offline mode.
void UnsetQvxButtonToSetQvxButton();
void SetQvxButtonToUnsetQvxButton();

// The title of the main panel, of the active-period editor and of the task
// bar button: the base title, and "  [" file name "]" (or "*]" with unsaved
// changes) while a settings file is named. Main thread only: other threads
// ask for it by enabling TIMER_TITLE_UPDATE.
void SetWindowTitles();

// Greys (1) or restores (0) the edition's result cells of every entry row of
// the main panel's table. Callers hold Measure.lock.
void SetMeasurementResultsGreyState(int grey);
