#include "PanelCallbacks.h"

#include "DeviceActivation.h"
#include "MainRecord.h"
#include "UserInterface.h"

void RegisterPanelCallbacks() {
    RegisterCtrlCallback("onSetQvx", onSetQvx);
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
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (Main.state == STATE_NO_DEVICE) {
        StartActivateConfigurationTable(1);
    }
    // Connected, the button disconnects; that thread comes with the
    // offline configuration.
    return 0;
}
