/*
 * Marks the settings unsaved; the exchange from 0 to 1 lets one caller alone enable the timer.
 */
#include "SettingsMark.h"

#include "GuiRecord.h"
#include "IoRecord.h"
#include "UserInterface.h"
#include "gui.h"

void SetWantToSave() {
    Io.wantToSave = 1;
    int unchanged = 0;
    if (Gui.settingsChanged.compare_exchange_strong(unchanged, 1)) {
        SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
    }
}
