#pragma once

// The main and editor panels loaded for tests of the active-period editor,
// over an offline instrument of two analyzers whose first port is usable,
// with the modules the editor needs set up in their start-up order. Header
// only: the tests that use it link the table module themselves.

#include <gtest/gtest.h>

#include <cstddef>

#include "ApeControl.h"
#include "ApeEditor.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "TableControl.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

inline void LoadApeEditorPanels(int portCount) {
    Gui.mainPanel = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
    Gui.apePanel = LoadPanel(0, APE_RESOURCE, PANEL_APE);
    ASSERT_GT(Gui.mainPanel, 0);
    ASSERT_GT(Gui.apePanel, 0);
    DisplayPanel(Gui.mainPanel);
    Main.offlineMode = 1;
    Main.state = STATE_CONFIGURING;
    Qvx.analyzerCount = 2;
    for (std::size_t a = 0; a < 2; ++a) {
        Qvx.analyzers[a].portCount = portCount;
        Qvx.analyzers[a].ports[0].usable = 1;
    }
    Init_ProgressControl();
    Init_ApeControl();
    InstallApeEditor();
    Init_TableControl();
}
