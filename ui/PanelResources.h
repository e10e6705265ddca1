#pragma once

// The program's three panel resources, built into it, and the configurable
// words that their fields show by default.

#include <string>
#include <vector>

inline constexpr const char* GUI_RESOURCE = "gui.uir";
inline constexpr const char* APE_RESOURCE = "ape.uir";
inline constexpr const char* IP_PRESETS_RESOURCE = "IpPresets.uir";

// Makes "gui.uir", "ape.uir" and "IpPresets.uir" loadable (LoadPanel). Safe
// to call more than once.
void RegisterOrvanePanelResources();

// The instrument's address that the connection field shows at start:
// ORVANE_INSTRUMENT_ADDRESS, or "127.0.0.1" (the instrument's own computer).
std::string DefaultInstrumentAddress();
// The instrument's default write community: ORVANE_INSTRUMENT_COMMUNITY, or
// "private" when that is not set.
std::string DefaultInstrumentCommunity();
// The TS router's default community: ORVANE_ROUTER_COMMUNITY, or "lobster".
std::string DefaultRouterCommunity();

// Every image file the three panels name, once each, in the order they
// first appear (the files lie under ui/images/).
std::vector<std::string> PanelImageNames();
