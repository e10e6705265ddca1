#include "MeasureThreadContext.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Clock.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"

ErrorHandlingFunction ErrorHandlingHook = nullptr;
void (*EndErrorHandlingHook)() = nullptr;
ButtonCheckFunction MeasureThreadCheckButtonsAndWaitAndGetLogsHook =
    DefaultMeasureThreadButtonCheck;
ProgressBarFunction MeasureThreadProgressBarControlHook = nullptr;
void (*ShowInputsHook)() = nullptr;

namespace {

constexpr int kParkStepMs = 200;
constexpr int kLongestSleepSeconds = 1000000;

std::atomic<int> parkedThreads{0};

bool Parks(int runControl) {
    return runControl == RUN_PAUSE || runControl == RUN_STOP;
}

}  // namespace

int CallErrorHandling(const std::string& text, int colour, int sleepMs, int row, int restorePicture,
                      int warningPicture, int statusColumn, MeasureThreadContext* context) {
    const ErrorHandlingFunction handling = ErrorHandlingHook;
    if (handling == nullptr) {
        return 0;
    }
    const int retry =
        handling(text, colour, sleepMs, row, restorePicture, warningPicture, statusColumn, context);
    if (retry == 1 && context != nullptr) {
        context->instrumentStepFailed = 1;
        // Only an instrument that answers is asked: one out of reach would
        // keep each retry waiting out a second time-out. After the outage
        // the thread asks before it keeps a measurement.
        if (qvx_LastRequestAnswered() && QVX_InstrumentRestarted(context) == 1) {
            return 0;
        }
    }
    return retry;
}

void CallEndErrorHandling() {
    if (void (*end)() = EndErrorHandlingHook) {
        end();
    }
}

int DefaultMeasureThreadButtonCheck(MeasureThreadContext*, int seconds, const std::string&, int,
                                    int) {
    bool parked = false;
    {
        std::unique_lock<OwnedLock> guard(Measure.lock);
        if (Parks(Measure.runControl)) {
            parked = true;
            ++parkedThreads;
            while (Parks(Measure.runControl)) {
                guard.unlock();
                Sleep(kParkStepMs);
                guard.lock();
            }
            --parkedThreads;
        }
        if (parked || Measure.runControl == RUN_TERMINATE) {
            return 0;
        }
    }
    // In pieces: a measurement time may be any int of seconds, and beyond
    // 24.8 days its milliseconds do not fit one.
    for (int left = seconds; left > 0;) {
        const int piece = std::min(left, kLongestSleepSeconds);
        Sleep(piece * 1000);
        left -= piece;
    }
    return 1;
}

int DefaultButtonCheckParkedThreads() {
    return parkedThreads;
}
