/*
 * Registers the three panel tables, supplies the connection defaults and lists the images the
 * tables name. The defaults are read from the environment at each call, so nothing is cached here.
 */
#include "PanelResources.h"

#include <algorithm>
#include <cstdlib>

#include "PanelResourceTables.h"

namespace {

std::string SettingOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the fallback applies.
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

void RegisterOrvanePanelResources() {
    RegisterPanelResources(GuiResourceFile());
    RegisterPanelResources(ApeResourceFile());
    RegisterPanelResources(IpPresetsResourceFile());
}

// The communities are settings rather than words built into the program;
// the defaults are the usual write community of SNMP agents.
std::string DefaultInstrumentAddress() {
    return SettingOr("ORVANE_INSTRUMENT_ADDRESS", "127.0.0.1");
}

std::string DefaultInstrumentCommunity() {
    return SettingOr("ORVANE_INSTRUMENT_COMMUNITY", "private");
}

std::string DefaultRouterCommunity() {
    return SettingOr("ORVANE_ROUTER_COMMUNITY", "lobster");
}

std::vector<std::string> PanelImageNames() {
    std::vector<std::string> names;
    for (const ResourceFile* file :
         {&GuiResourceFile(), &ApeResourceFile(), &IpPresetsResourceFile()}) {
        for (const PanelResource& panel : file->panels) {
            for (const ControlResource& control : panel.controls) {
                const std::string image = control.image;
                // Controls without an image are skipped. The linear search keeps the order of
                // first appearance, which a sorted set would lose, and is cheap for so few names.
                if (!image.empty() && std::find(names.begin(), names.end(), image) == names.end()) {
                    names.push_back(image);
                }
            }
        }
    }
    return names;
}
