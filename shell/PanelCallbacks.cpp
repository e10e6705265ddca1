#include "PanelCallbacks.h"

#include "UserInterface.h"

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
