// The IP presets panel "IpPresets.uir": never shown itself, it is the
// template of the copies that list an instrument's IP presets beside the
// table.

#include "IpPresets.h"
#include "PanelResourceTables.h"

namespace {

using namespace IpPresetsPanel;

const ControlResource kIpPresetsControls[] = {
    {.constant = TEXTMSG,
     .id = 1,
     .kind = CtrlKind::TextMessage,
     .name = "TEXTMSG",
     .geometry = {0, 0, 16, 863},
     .text = "Ip preset selection"},
    {.constant = PICTUREBUTTON_QUIT,
     .id = 2,
     .kind = CtrlKind::PictureButton,
     .name = "PICTUREBUTTON_QUIT",
     .labelVisible = false,
     .geometry = {0, 844, 15, 15},
     .callback = "onIpPresetsQuit",
     .image = "close.png"},
    // Item values: the preset's position in its analyzer's list times 10
    // plus the analyzer's index.
    {.constant = LISTBOX,
     .id = 3,
     .kind = CtrlKind::ListBox,
     .name = "LISTBOX",
     .labelVisible = false,
     .geometry = {36, 17, 383, 650},
     .callback = "onIpPresetsList",
     .selected = -1},
};

const PanelResource kIpPresetsPanels[] = {{.constant = PANEL_IP_P,
                                           .name = "PANEL_IP_P",
                                           .title = "Active period selection",
                                           .geometry = {0, 0, 440, 683},
                                           .backColor = MakeColor(255, 255, 220),
                                           .callback = "onIpPresetsPanel",
                                           .controls = kIpPresetsControls}};

}  // namespace

const ResourceFile& IpPresetsResourceFile() {
    static const ResourceFile file{.name = IP_PRESETS_RESOURCE, .panels = kIpPresetsPanels};
    return file;
}
