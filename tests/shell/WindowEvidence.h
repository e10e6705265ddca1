#pragma once

// The waits of the tests that drive a program through its window. A wait
// that gives up keeps its evidence: the screen at that moment as
// screenshots/<failure>.png in the build folder, the program's own output as
// screenshots/<failure>.log, and a failure that names what it waited for,
// what it saw last (the window found or not, its title, what the test's
// probe read there) and the output's last lines.
//
//   WindowEvidence evidence{[&] { return x.RootShot(); }, "program.log"};
//   WaitForWindow("the window with the table ready", [&](WindowSight& seen) {
//       ...; seen.found = true; seen.title = ...; seen.probe = "status #c0c0c0";
//       return ready;
//   }, evidence, 120000);

#include <QImage>

#include <functional>
#include <source_location>
#include <string>

class QWidget;

// What a look at the window saw; each look starts afresh.
struct WindowSight {
    bool found = false;
    std::string title;
    std::string probe;  // what the test read there, as it tells it; may be empty
};

struct WindowEvidence {
    // The screen as it stands; null when it cannot be read.
    std::function<QImage()> screen;
    // The program's output file; empty when the program runs in the test's
    // own process, whose output the test's log holds already.
    std::string programLog;
};

// The program's windows in this process (offscreen or not) drawn where they
// stand, in one image: the screen of a program that runs in the test.
QImage ShotOfTheWindows();
// Evidence of a program that runs in the test's own process: its screen is
// ShotOfTheWindows, or what UseScreen named.
WindowEvidence InProcessEvidence();
// The screen that the waits below keep from now on (an X server's root
// window where the test runs one); an empty function goes back to
// ShotOfTheWindows.
void UseScreen(std::function<QImage()> screen);

// Calls look until it returns true, at most limitMs real milliseconds; between
// looks the test's own event loop runs, where the test has one. False, with
// the evidence kept and a failure added, when it gave up.
bool WaitForWindow(const std::string& what, const std::function<bool(WindowSight&)>& look,
                   const WindowEvidence& evidence, int limitMs = 60000,
                   std::source_location where = std::source_location::current());

// A program's window in the test's process, shown and exposed (as
// QTest::qWaitForWindowExposed waits for it).
bool WaitForWindowExposed(QWidget* window, int limitMs = 5000,
                          std::source_location where = std::source_location::current());

bool WaitForWindowActive(QWidget* window, int limitMs = 5000,
                         std::source_location where = std::source_location::current());

// A state of a program that runs in the test's process, through its
// windows (as QTest::qWaitFor waits for it): the failure names the wait by
// its place in the test and tells the windows shown.
bool WaitForState(const std::function<bool()>& done, int limitMs = 5000,
                  std::source_location where = std::source_location::current());

// Looks at the program's top-level window that holds `titlePart` (any
// visible one when empty): found and title.
void LookAtTopWindow(WindowSight& seen, const std::string& titlePart = "");
