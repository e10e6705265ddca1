#pragma once

// The constants of the active-period editor's panel, "ape.uir". Several of
// its names are also names of main-panel controls with other values, so the
// controls live in their own namespace: ApePanel::PICTUREBUTTON_NEW.

inline constexpr int PANEL_APE = 1;

// Where the editor places its copy of the configuration table.
inline constexpr int kApeTableTop = 300;
inline constexpr int kApeTableHeight = 306;
// The least height of the editor's window: its table, which starts further
// down than the main panel's, keeps the 123 pixels the main panel's keeps at
// that panel's least height.
inline constexpr int kApeMinimumHeight = 527;

namespace ApePanel {

inline constexpr int GRAPH = 2;
inline constexpr int CHECKBOX_SU = 3;
inline constexpr int CHECKBOX_SA = 4;
inline constexpr int CHECKBOX_FR = 5;
inline constexpr int CHECKBOX_TH = 6;
inline constexpr int CHECKBOX_WE = 7;
inline constexpr int NUMERIC_TO_MINUTE = 8;
inline constexpr int PICTUREBUTTON_TABLE = 9;
inline constexpr int NUMERIC_TO_HOUR = 10;
inline constexpr int NUMERIC_FROM_MINUTE = 11;
inline constexpr int COMMANDBUTTON_QUIT = 12;
inline constexpr int NUMERIC_FROM_HOUR = 13;
inline constexpr int TEXTMSG_FROM = 14;
inline constexpr int TEXTMSG_TO = 15;
inline constexpr int PICTUREBUTTON_REDO = 16;
inline constexpr int PICTUREBUTTON_UNDO = 17;
inline constexpr int PICTUREBUTTON_NEW = 18;
inline constexpr int CHECKBOX_TU = 19;
inline constexpr int CHECKBOX_MO = 20;
inline constexpr int TEXTMSG = 21;
inline constexpr int RING = 22;

}  // namespace ApePanel
