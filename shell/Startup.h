#pragma once

// The program's life from start to end, shared by the seven programs: load
// the panels, give the window the edition's title, initialise the modules,
// run the event loop, tear down.

#include <functional>
#include <memory>

class UiView;

// Makes the program's window (the Qt view of the user-interface model).
// OrvaneMain calls it after it has blocked the session-end signals, so no
// thread that the toolkit starts receives them; argc and argv are main's.
using ViewFactory = std::function<std::unique_ptr<UiView>(int& argc, char** argv)>;

// The whole program: 0 after the event loop has ended and teardown is done,
// -1 when a panel cannot be loaded. Without a factory, or with
// ORVANE_HEADLESS set (not "0"), it runs without a window.
int OrvaneMain(int& argc, char** argv, const ViewFactory& makeView = nullptr);
// After OrvaneMain: whether the end of the session left a thread behind,
// stuck in a request or held by the kernel in a write to a disk that stopped
// answering. Such a thread may come back at any moment, also while the
// process destroys its records: the program then ends without doing so.
bool ThreadsLeftBehind();

// The two halves around the event loop, for tests that look at the program
// between them. StartUpProgram returns 0, or -1 when a panel cannot be
// loaded (the panels loaded before stay loaded). Started with a recover
// file (two arguments), it starts the recovery; otherwise, when
// ORVANE_SETTINGS_FILE names a settings file, it loads that file on a button
// thread, as the Load button does without its dialog. TearDownProgram ends
// the session, then frees the panels, the event texts and the sub-agent;
// when the end left a thread behind (ThreadsLeftBehind) it frees nothing.
int StartUpProgram(int argc, char** argv);
void TearDownProgram();

// The version the window titles show.
inline constexpr const char* ORVANE_VERSION = "2.56";
