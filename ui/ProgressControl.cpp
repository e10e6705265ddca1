#include "ProgressControl.h"

#include <mutex>

#include "Clock.h"
#include "GuiRecord.h"
#include "UserInterface.h"
#include "gui.h"

ProgressRecord Progress;

namespace {

constexpr int kTickMs = 100;
constexpr int kStopPollMs = 50;

void ProgressIndicationThread() {
    std::unique_lock<OwnedLock> guard(Progress.lock);
    Progress.running = 1;
    // Counted in ticks, as the slide's steps are; wide enough that the last
    // tick of the longest duration an int holds does not overflow it.
    long long elapsed = 0;
    const int duration = Progress.duration;
    while (elapsed < duration && Progress.stopRequest == 0) {
        guard.unlock();
        Sleep(kTickMs);
        elapsed += kTickMs;
        guard.lock();
        if (Progress.stopRequest != 0) {
            break;
        }
        if (Progress.errorShown != 0) {
            continue;
        }
        const int panel = Progress.panel;
        SetCtrlAttribute(panel, Progress.textControl, CtrlAttr::TextBgColor, Progress.colour);
        SetCtrlVal(panel, Progress.textControl, Progress.text);
        SetCtrlVal(panel, Progress.sliderControl, 100.0 * elapsed / duration);
        ProcessDrawEvents();
    }
    SetCtrlVal(Progress.panel, Progress.sliderControl, 0.0);
    Progress.running = 0;
}

}  // namespace

void Init_ProgressControl() {
    Progress.panel = Gui.mainPanel;
    Progress.sliderControl = NUMERICSLIDE_PROGRESS;
    Progress.textControl = TEXT_STATUS;
}

void StartProgressIndication(const std::string& text, int colour, int durationMs) {
    StopProgressIndication();
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        Progress.stopRequest = 0;
        Progress.duration = durationMs;
        Progress.text = text.substr(0, kProgressTextLength - 1);
        Progress.colour = colour;
        // Marked running before the thread exists, so that a stop that comes
        // before the thread's first look still waits for it to end.
        Progress.running = 1;
    }
    if (StartDetachedThread(ProgressIndicationThread) == 0) {
        Progress.running = 0;
    }
}

void StopProgressIndication() {
    std::unique_lock<OwnedLock> guard(Progress.lock);
    Progress.stopRequest = 1;
    while (Progress.running != 0) {
        guard.unlock();
        Sleep(kStopPollMs);
        guard.lock();
    }
}
