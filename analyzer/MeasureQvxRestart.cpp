// A measurement thread's watch on the instrument's up-time, by which it
// tells an instrument that restarted (and lost what the thread set up on its
// port) from one that was only out of reach for a while.

#include <chrono>
#include <cstdint>

#include "Edition.h"
#include "MeasureQvxControl.h"
#include "qvxMib.h"

namespace {

constexpr double kTicksPerSecond = 100.0;
constexpr double kSlackSeconds = 1.0;
constexpr double kSlackShare = 0.01;

// The instrument's clock counts real time, so the reads are stamped with
// the real clock, not with the program's scaled one.
double RealSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool QVX_UptimeShowsRestart(std::uint32_t before, std::uint32_t now, double leastSeconds,
                            double mostSeconds) {
    const double forward = static_cast<std::uint32_t>(now - before) / kTicksPerSecond;
    const double slack = kSlackSeconds + kSlackShare * mostSeconds;
    return forward + slack < leastSeconds || forward > mostSeconds + slack;
}

FunctionStatus QVX_AttachInstrumentUptime(BindingList& list, MeasureThreadContext* context) {
    context->uptimeAskedAt = RealSeconds();
    // sysUpTime is a standard object: no base of the instrument's in front.
    return qvx_AttachGetSystemUptime(list, "", &context->uptimeReading);
}

int QVX_NoteInstrumentUptime(MeasureThreadContext* context) {
    const double answeredAt = RealSeconds();
    const bool restarted =
        context->instrumentUptimeKnown != 0 &&
        QVX_UptimeShowsRestart(context->instrumentUptime, context->uptimeReading,
                               context->uptimeAskedAt - context->instrumentUptimeAt,
                               answeredAt - context->instrumentUptimeAskedAt);
    if (restarted) {
        QVX_ForgetInstrumentState(context);
    }
    context->instrumentUptime = context->uptimeReading;
    context->instrumentUptimeAskedAt = context->uptimeAskedAt;
    context->instrumentUptimeAt = answeredAt;
    context->instrumentUptimeKnown = 1;
    context->instrumentStepFailed = 0;
    return restarted ? 1 : 0;
}

int QVX_InstrumentRestarted(MeasureThreadContext* context) {
    if (context->instrument.session == 0) {
        return 0;
    }
    BindingList list;
    if (QVX_AttachInstrumentUptime(list, context).code < 0 ||
        qvx_GetAllBindings(context->instrument.session, std::move(list)).code < 0) {
        return 0;
    }
    return QVX_NoteInstrumentUptime(context);
}

void QVX_ForgetInstrumentState(MeasureThreadContext* context) {
    context->lastConfiguredIndex = -1;
    context->lastMonitorConfiguration = -1;
    if (EDITION == EDITION_IP) {
        context->ipPresetsLost = 1;
    }
}
