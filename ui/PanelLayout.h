#pragma once

// The layout that the main panel and the active-period editor's panel share,
// as they load. A panel's sizing rectangle is the panel's own area, without
// the window's frame: sizing the window keeps the width the panel loads
// with, lets the height shrink to 393 but not grow past the 710 it loads
// with, and keeps the lower part (the row of buttons and the status group)
// as far above the bottom edge as in this layout.
inline constexpr int kPanelWidth = 1000;
inline constexpr int kPanelHeight = 710;
inline constexpr int kPanelMinimumHeight = 393;
// The row of buttons beside the status group.
inline constexpr int kStatusButtonsTop = 625;
