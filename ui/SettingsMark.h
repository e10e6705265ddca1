#pragma once

// The mark that the settings changed since they were last saved.

// Sets Io.wantToSave; the first change since the last save also sets
// Gui.settingsChanged and enables the main panel's title timer, whose tick
// rewrites the window titles with the mark on the main thread.
void SetWantToSave();
