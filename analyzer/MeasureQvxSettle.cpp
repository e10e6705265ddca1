// The wait for the RF signal to settle after a retune: first for the old
// signal to go (the polled value turns invalid), then for the new one to
// stay valid. Times come from the monotonic clock, so that a step of the
// wall clock neither ends the wait nor stretches it.

#include "Clock.h"
#include "Edition.h"
#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "qvxMib.h"

namespace {

constexpr int kPollMs = 100;
constexpr int kSettleSeconds = 2;

enum class Poll { Failed, Valid, Invalid };

Poll PollOnce(const QvxInstrument& instrument, const PortAddress& port,
              const std::string& columnSuffix) {
    if (!port.valid) {
        return Poll::Failed;
    }
    MeasureFloat reading;
    BindingList list;
    if (qvx_AttachGetBinding(list, instrument.baseOid, PortIndexOid(columnSuffix, port), KIND_MF,
                             &reading)
                .code < 0 ||
        qvx_GetAllBindings(instrument.session, std::move(list)).code < 0) {
        return Poll::Failed;
    }
    return reading.valid != 0 ? Poll::Valid : Poll::Invalid;
}

}  // namespace

void Qvx_WaitForRfSettle(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                         const std::string& columnSuffix, int settleSeconds, int timeoutSeconds,
                         const MeasureThreadContext* context) {
    const PortAddress port = EntryPort(instrument, entry);
    const double start = ClockSeconds();
    double now = start;
    bool lost = false;  // phase 2 from the first invalid reading on
    bool stable = false;
    double stableSince = 0;
    for (;;) {
        const Poll poll = PollOnce(instrument, port, columnSuffix);
        if (poll == Poll::Invalid) {
            lost = true;
            stable = false;
        } else if (poll == Poll::Valid && lost) {
            if (!stable) {
                stable = true;
                stableSince = ClockSeconds();
            } else if (now - stableSince > settleSeconds) {
                return;
            }
        }
        if (!PauseUnlessCyclesEnd(kPollMs, context)) {
            return;
        }
        now = ClockSeconds();
        const double limit = lost ? timeoutSeconds : timeoutSeconds - settleSeconds;
        if (now - start >= limit) {
            return;
        }
    }
}

int QVX_GetRfSettleParameters(const ConfigurationEntry& entry, int extraSeconds,
                              std::string& columnSuffix, int& settleSeconds, int& timeoutSeconds) {
    settleSeconds = kSettleSeconds;
    switch (EDITION) {
        case EDITION_DVB_T2:
            columnSuffix = ".3.2.1.6.1.19";
            timeoutSeconds = extraSeconds + 12;
            return 1;
        case EDITION_DVB_TH:
            columnSuffix = ".3.2.1.1.1.12";
            break;
        case EDITION_J83:
            columnSuffix = ".3.2.1.3.1.14";
            break;
        case EDITION_DVB_S:
            columnSuffix = entry.dvbsStandardIndex == 0 ? ".3.2.1.2.1.21" : ".3.2.1.2.1.31";
            break;
        default:
            return 0;
    }
    timeoutSeconds = extraSeconds + 7;
    return 1;
}
