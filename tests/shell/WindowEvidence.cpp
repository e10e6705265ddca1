/*
 * Polls a caller's check until it holds or a time limit passes, and on a timeout turns the last
 * look into a test failure with a screenshot and log text. The waits declared for windows and
 * states all end in WaitForWindow, which hands its latest WindowSight to KeepEvidence. Waits on
 * the test's own process take their evidence from InProcessEvidence, which reads one process-wide
 * screen function. UseScreen has to run before such a wait starts, because the choice is copied at
 * its beginning.
 */
#include "WindowEvidence.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr int kLastLines = 40;

std::string ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const std::string folder = std::string(build != nullptr ? build : ".") + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// The test program, the test and the count of this give-up in the run:
// the name of the files it keeps.
std::string FailureName() {
    // One counter serves the whole process, so two give-ups in the same test get different names:
    // the first ends in 1, the next in 2.
    static std::atomic<int> count{0};
    std::string name;
    std::error_code error;
    // With the error argument a link that can't be read gives an empty name instead of an
    // exception.
    name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    // Null while no test is running, for instance during a suite's set-up; the name then goes
    // without a test part.
    if (const auto* test = testing::UnitTest::GetInstance()->current_test_info()) {
        name += std::string("-") + test->test_suite_name() + "." + test->name();
    }
    name += "-gave-up-" + std::to_string(count.fetch_add(1) + 1);
    // Parameterized tests have slashes in their names, which would point into folders that don't
    // exist: "Sizes/Grid.Draws/0" becomes "Sizes_Grid.Draws_0".
    for (char& c : name) {
        if (c == '/' || c == ' ') {
            c = '_';
        }
    }
    return name;
}

std::string LastLines(const std::string& path, int count) {
    std::ifstream in(path, std::ios::binary);
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (static_cast<int>(lines.size()) > count) {
            lines.pop_front();
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += "  | " + line + "\n";
    }
    return text;
}

bool OnTheEventLoopsThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

// What the give-up keeps, and the failure that tells it.
void KeepEvidence(const std::string& what, const WindowSight& seen, const WindowEvidence& evidence,
                  int limitMs, const std::source_location& where) {
    const std::string folder = ScreenshotFolder();
    const std::string name = FailureName();
    std::ostringstream text;
    text << "gave up after " << limitMs / 1000.0 << " s waiting for " << what << "\n"
         << "last seen: "
         << (seen.found ? "the window \"" + seen.title + "\"" : std::string("no window"));
    if (!seen.probe.empty()) {
        text << ", " << seen.probe;
    }
    text << "\n";
    // Taken after the last look, so the picture can be slightly newer than the sight told above.
    // No function, a null image and a failed save all end in the same message.
    const QImage shot = evidence.screen ? evidence.screen() : QImage();
    const std::string shotPath = folder + "/" + name + ".png";
    if (!shot.isNull() && shot.save(QString::fromStdString(shotPath))) {
        text << "screen saved as " << shotPath << "\n";
    } else {
        text << "the screen could not be read\n";
    }
    if (evidence.programLog.empty()) {
        text << "the program runs in the test: its output is the test's own, above\n";
    } else {
        const std::string logPath = folder + "/" + name + ".log";
        std::error_code error;
        // The count in the name restarts with each run, so a file of an earlier run may be in the
        // way and is replaced.
        std::filesystem::copy_file(evidence.programLog, logPath,
                                   std::filesystem::copy_options::overwrite_existing, error);
        const std::string last = LastLines(evidence.programLog, kLastLines);
        text << "the program's output saved as " << logPath
             << (last.empty() ? ": it wrote nothing\n" : ", its last lines:\n" + last);
    }
    // Reported at the caller's place and not fatal: the test goes on, and the wait still returns
    // false.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << text.str();
}

}  // namespace

QImage ShotOfTheWindows() {
    // Widgets may be touched only on the application's thread, and exist only under a
    // QApplication; otherwise the answer is a null image.
    if (!OnTheEventLoopsThread() ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return {};
    }
    QRect area;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        if (w->isVisible()) {
            // The union starts from a null rectangle, which adds nothing. Frames at (100,50) sized
            // 200x100 and at (400,80) sized 100x100 give an area at (100,50) sized 400x130.
            area |= w->frameGeometry();
        }
    }
    if (area.isEmpty()) {
        return {};
    }
    QImage screen(area.size(), QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    for (QWidget* w : windows) {
        if (w->isVisible()) {
            // Subtracting the area's corner moves desktop positions into the image, also when they
            // are negative. grab() draws the widget without its window frame, so the frame's strip
            // stays black.
            painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
        }
    }
    return screen;
}

namespace {

std::function<QImage()>& ChosenScreen() {
    static std::function<QImage()> screen;
    return screen;
}

}  // namespace

void UseScreen(std::function<QImage()> screen) {
    ChosenScreen() = std::move(screen);
}

WindowEvidence InProcessEvidence() {
    if (ChosenScreen()) {
        return {ChosenScreen(), ""};
    }
    return {ShotOfTheWindows, ""};
}

bool WaitForWindow(const std::string& what, const std::function<bool(WindowSight&)>& look,
                   const WindowEvidence& evidence, int limitMs, std::source_location where) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    WindowSight seen;
    for (;;) {
        // Cleared so that a title or probe from an earlier look can't appear in the report of the
        // last one.
        seen = {};
        if (look(seen)) {
            return true;
        }
        // Checked after the look, so even a limit of 0 gets one look, and a success found past the
        // deadline still counts. A slow look isn't interrupted and can overrun the limit.
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        if (OnTheEventLoopsThread()) {
            // Qt has to handle its events here, or the windows being waited for would never be
            // shown or painted. Other threads just sleep.
            QTest::qWait(5);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    KeepEvidence(what, seen, evidence, limitMs, where);
    return false;
}

void LookAtTopWindow(WindowSight& seen, const std::string& titlePart) {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const std::string title = w->windowTitle().toStdString();
        // An empty titlePart is found in every title, so the first visible window matches. Without
        // a match, seen stays as it was.
        if (w->isVisible() && title.find(titlePart) != std::string::npos) {
            seen.found = true;
            seen.title = title;
            return;
        }
    }
}

namespace {

bool WaitForWindowState(QWidget* window, bool active, int limitMs,
                        const std::source_location& where) {
    const char* state = active ? "active" : "exposed";
    const std::string what =
        window == nullptr ? std::string("a window that is not there")
                          : "the window \"" + window->windowTitle().toStdString() + "\" " + state;
    return WaitForWindow(
        what,
        [&](WindowSight& seen) {
            // A null window runs to the time limit and is then reported as a failure, not
            // dereferenced.
            if (window == nullptr) {
                return false;
            }
            seen.found = window->isVisible();
            seen.title = window->windowTitle().toStdString();
            // Null until Qt has created the native window, which counts as not reached yet.
            const QWindow* handle = window->windowHandle();
            const bool reached =
                handle != nullptr && (active ? handle->isActive() : handle->isExposed());
            seen.probe =
                handle == nullptr ? "no window handle" : std::string(reached ? "" : "not ") + state;
            return reached;
        },
        InProcessEvidence(), limitMs, where);
}

}  // namespace

bool WaitForWindowExposed(QWidget* window, int limitMs, std::source_location where) {
    return WaitForWindowState(window, false, limitMs, where);
}

bool WaitForWindowActive(QWidget* window, int limitMs, std::source_location where) {
    return WaitForWindowState(window, true, limitMs, where);
}

bool WaitForState(const std::function<bool()>& done, int limitMs, std::source_location where) {
    const std::string what = "the state that " +
                             std::filesystem::path(where.file_name()).filename().string() + ":" +
                             std::to_string(where.line()) + " waits for";
    return WaitForWindow(
        what,
        [&](WindowSight& seen) {
            LookAtTopWindow(seen);
            std::string shown;
            for (const QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible()) {
                    shown += " \"" + w->windowTitle().toStdString() + "\"";
                }
            }
            seen.probe = shown.empty() ? "no window shown" : "windows shown:" + shown;
            // Asked last, once the windows are noted, so a failed look still tells what was shown.
            return done();
        },
        InProcessEvidence(), limitMs, where);
}
