#pragma once

// The callbacks of the panels that the user-interface library calls on the
// main thread.

// Registers the callbacks below under the names the panel resources give
// them; called by start-up before the panels load.
void RegisterPanelCallbacks();

// The main callback: the end of the session (SIGTERM, SIGINT, the window
// closed) ends the event loop; teardown follows in main.
int onWindowsShutdown(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);

// PICTUREBUTTON_SET_QVX: without a device, connects (the device activation
// as a thread of its own, ending with one default row); otherwise
// disconnects (OfflineConfiguration.h). A click while either runs starts
// none.
int onSetQvx(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
