#pragma once

// The constants of the IP presets panel, "IpPresets.uir"; its controls live
// in their own namespace as their names are used on other panels too.

inline constexpr int PANEL_IP_P = 1;

namespace IpPresetsPanel {

inline constexpr int TEXTMSG = 2;
inline constexpr int PICTUREBUTTON_QUIT = 3;
inline constexpr int LISTBOX = 4;

}  // namespace IpPresetsPanel
