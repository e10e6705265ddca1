#pragma once

// The callbacks of the panels that the user-interface library calls on the
// main thread.

// The main callback: the end of the session (SIGTERM, SIGINT, the window
// closed) ends the event loop; teardown follows in main.
int onWindowsShutdown(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
