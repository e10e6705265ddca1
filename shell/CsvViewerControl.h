#pragma once

// The log-viewer launcher: finds out once at start-up whether the viewer
// program stands in the program folder, and starts it on the measurement
// rows chosen in the table's context menu, with the measurement folder, the
// instrument's site name and the aliases of those rows, each as one argument.
// At most one viewer started by the program runs at a time. Its record is
// `CsvViewer` (CsvViewerRecord.h); the table's switch back to the
// configuration layout ends the viewer.

// The viewer program, in the program folder.
inline constexpr const char* kCsvViewerFileName = "Lumivue";

// No rows chosen; CsvViewer.viewerHandle CSV_VIEWER_IDLE when the viewer
// program is there, CSV_VIEWER_MISSING when not. Called once at start-up,
// before the table's initialiser.
void Init_CsvViewerControl();

// Ends the viewer started before, then starts the viewer on the rows of
// CsvViewer.selectedRows (1-based positions in the current configuration;
// a position that the configuration does not hold is left out) and keeps its
// handle, or CSV_VIEWER_IDLE when it did not start, so that the next request
// tries again. Does nothing while the viewer program is missing.
void StartCsvViewer();
