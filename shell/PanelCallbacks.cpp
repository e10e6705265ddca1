/*
 * Binds callback names to functions for the user-interface library and handles two events itself:
 * the end of the session, which quits the event loop, and a commit on the connect control, which
 * starts connecting or disconnecting depending on Main.state.
 */
#include "PanelCallbacks.h"

#include "DeviceActivation.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "OfflineConfiguration.h"
#include "TableEvents.h"
#include "UserInterface.h"

void RegisterPanelCallbacks() {
    RegisterCtrlCallback("onSetQvx", onSetQvx);
    RegisterCtrlCallback("onTableChange", onTableChange);
    RegisterPanelCallback("onIpPresetsPanel", onIpPresetsPanel);
    RegisterCtrlCallback("onIpPresetsQuit", onIpPresetsQuit);
    RegisterCtrlCallback("onIpPresetsList", onIpPresetsList);
    RegisterMainPanelCallbacks();
}

int onWindowsShutdown(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_END_TASK) {
        QuitUserInterface(0);
    }
    // 0: the end of the session is not vetoed.
    return 0;
}

int onSetQvx(int panel, int control, int event, void* callbackData, int eventData1,
             int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    // The control may report other events too; without this test each of them would start an
    // operation.
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // The state picks the direction: with no device, one click connects; in the other states it
    // goes back to the unconnected configuration.
    if (Main.state == STATE_NO_DEVICE) {
        // A disconnect sets no device before it has finished.
        if (OfflineOperationRunning() == 0) {
            StartActivateConfigurationTable(1);
        }
    } else {
        StartBackToConfigurationErrorState();
    }
    return 0;
}
