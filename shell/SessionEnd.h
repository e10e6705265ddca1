#pragma once

// The end of the session: SIGTERM and SIGINT become EVENT_END_TASK for the
// main callback, delivered on the main thread like any other event. From the
// signal on, every popup is answered as closed (SetPopupsClosed), the ones
// open already included, so that neither the main thread nor a worker waits
// for an answer.

// Blocks SIGTERM and SIGINT for the calling thread and every thread started
// after it, and starts the thread that turns them into events. Call before
// any other thread starts. Returns false when the watch cannot start (the
// signals then keep their default action).
bool StartSessionEndWatch();
// Ends the watching thread and waits for it.
void StopSessionEndWatch();
