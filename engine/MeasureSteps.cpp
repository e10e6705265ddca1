// The steps before the measurement of an entry: the active-period test with
// its handling of idle passes, the cycle initialisation, the input check and
// the configuration step with the measurement-time wait.

#include <algorithm>
#include <mutex>

#include "Edition.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureHooks.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "pal.h"

namespace {

constexpr int kFlashMs = 500;
// A change of the time of day against program time smaller than this is no
// step: the two readings of one look lie microseconds apart.
constexpr double kStepSeconds = 1.0;
constexpr long long kMinutesOfDay = 24 * 60;
constexpr const char* kCycleText = ">>> Performing cycle operation";
constexpr const char* kSetConfigurationText = ">>> Couldn't execute (Set configuration).\n";

int DayFlag(const Aps& aps, int weekday) {
    switch (weekday) {
        case 0:
            return aps.sunday;
        case 1:
            return aps.monday;
        case 2:
            return aps.tuesday;
        case 3:
            return aps.wednesday;
        case 4:
            return aps.thursday;
        case 5:
            return aps.friday;
        case 6:
            return aps.saturday;
        default:
            return 0;
    }
}

// Days since 1970-01-01 of a date of the Gregorian calendar.
int DayNumber(int year, int month, int day) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday.
int WeekdayOfDay(int day) {
    return ((day + 4) % 7 + 7) % 7;
}

// Minutes since 1970-01-01 00:00 of a local time, the active periods' unit.
long long LocalMinute(const DateTime& time) {
    return DayNumber(time.year, time.month, time.day) * kMinutesOfDay + time.hour * 60 +
           time.minute;
}

long long LocalMinute(double timeOfDay) {
    return LocalMinute(DateTimeFromSeconds(timeOfDay));
}

// Half a second of the flash; a change of the run control cuts it short.
void FlashPause() {
    Measure.wake.WaitUntil(kFlashMs, [] { return Measure.runControl != RUN_ACTIVE; });
}

// A whole pass without an active entry: monitoring on the port stopped once
// per idle stretch, the next active entry applied in full, and the status
// cells of all the thread's rows flashed. false when the stop was given up.
bool HandleIdlePass(MeasureThreadContext* context) {
    if (context->monitoringStopped == 0) {
        if (QVX_CheckForMonitoringStopLog(context->instrument, context->currentEntry,
                                          context->pictures, 1, context) == 0) {
            return false;
        }
        context->monitoringStopped = 1;
    }
    context->lastConfiguredIndex = -1;
    FlashPause();
    for (const ConfigurationEntry& entry : context->entries) {
        SetCellDimmed(1, entry.row, 0);
    }
    FlashPause();
    for (const ConfigurationEntry& entry : context->entries) {
        SetCellDimmed(1, entry.row, 1);
    }
    context->currentEntry = context->entries[static_cast<std::size_t>(context->currentIndex - 1)];
    return true;
}

// IP edition: the analyzer's own presets, which a restarted instrument
// lost, made again before the entry's stream is written into one of them.
// Its failures are those of setting the entry's input up.
int RestoreOwnIpPresets(MeasureThreadContext* context) {
    const ConfigurationEntry& entry = context->currentEntry;
    for (;;) {
        const FunctionStatus status = QVX_CreateOwnIpPresets(context->instrument, entry.analyzer);
        if (status.code >= 0) {
            context->ipPresetsLost = 0;
            return 1;
        }
        if (CallErrorHandling(QVX_FunctionStatusToS256(kSetConfigurationText, status), kRetryColour,
                              kRetrySleepMs, entry.row, context->pictures.configurePicture,
                              context->pictures.warningPicture, 1, context) == 0) {
            return 0;
        }
    }
}

}  // namespace

bool ActivePeriodHolds(const Aps& aps, const DateTime& now) {
    const int hour = now.hour;
    const int minute = now.minute;
    if (aps.fromHour > hour || (aps.fromHour == hour && aps.fromMinute > minute)) {
        return false;
    }
    if (aps.toHour < hour || (aps.toHour == hour && aps.toMinute < minute)) {
        return false;
    }
    return DayFlag(aps, now.weekday) != 0;
}

ActivePeriodVerdict ActivePeriodAt(const Aps& aps, const ActivePeriodLook& last,
                                   const ClockReading& latest, const ClockReading& now) {
    const DateTime local = DateTimeFromSeconds(now.timeOfDay);
    const int today = DayNumber(local.year, local.month, local.day);
    const long long from = aps.fromHour * 60LL + aps.fromMinute;
    const long long to = aps.toHour * 60LL + aps.toMinute;
    if (ActivePeriodHolds(aps, local)) {
        // Back in a period that the entry had run in and the clock had left
        // behind before it stepped back: that day's period is over. (With
        // no step back, the latest reading is never beyond the time read.)
        // An entry of every day, all day, set back over midnight stays
        // active: the day it is back in is not the one it last ran in.
        if (last.ranDay == today && last.ranProgramSeconds <= latest.programSeconds &&
            LocalMinute(latest.timeOfDay) > today * kMinutesOfDay + to) {
            return {};
        }
        return {true, today};
    }
    const double offset = now.timeOfDay - now.programSeconds;
    if (!last.looked || offset - last.offset < kStepSeconds || from > to) {
        return {};
    }
    // The clock stepped forward since the entry's last look: without the
    // step it would read `ahead` now. The latest day's period that lies in
    // what the step jumped over, where the entry was not active, has its
    // one pass now. Eight days back hold every weekday's period.
    const long long ahead = LocalMinute(now.programSeconds + last.offset);
    const long long reached = LocalMinute(local);
    const int first = std::max(today - 8, static_cast<int>(ahead / kMinutesOfDay));
    for (int day = today; day >= first; --day) {
        const long long start = day * kMinutesOfDay + from;
        const long long end = day * kMinutesOfDay + to;
        if (DayFlag(aps, WeekdayOfDay(day)) != 0 && start <= reached && end >= ahead) {
            return day == last.ranDay ? ActivePeriodVerdict{} : ActivePeriodVerdict{true, day};
        }
    }
    return {};
}

void RememberActivePeriodLook(ActivePeriodLook& look, ClockReading& latest, const ClockReading& now,
                              const ActivePeriodVerdict& verdict) {
    look.looked = true;
    look.offset = now.timeOfDay - now.programSeconds;
    if (verdict.active) {
        look.ranDay = verdict.day;
        look.ranProgramSeconds = now.programSeconds;
    }
    if (now.timeOfDay >= latest.timeOfDay) {
        latest = now;
    }
}

int MeasureThreadCheckActivePeriod(MeasureThreadContext* context) {
    std::vector<ActivePeriodLook>& looks = context->activePeriodLooks;
    if (looks.size() != context->entries.size()) {
        looks.assign(context->entries.size(), ActivePeriodLook{});
    }
    ActivePeriodLook& look = looks[static_cast<std::size_t>(context->currentIndex - 1)];
    const ClockReading now = ReadClock();
    const ActivePeriodVerdict verdict =
        ActivePeriodAt(context->currentEntry.aps, look, context->latestReading, now);
    // Through the hook, which is this same wait once the engine is set up.
    // A look that a park cut short does not count: the next one judges the
    // step again.
    if (MeasureThreadCheckButtonsAndWaitAndGetLogsHook(context, 0, std::string(), 0, 0) == 0) {
        return 0;
    }
    RememberActivePeriodLook(look, context->latestReading, now, verdict);
    if (verdict.active) {
        return 1;
    }
    if (context->firstInactiveIndex == 0) {
        context->firstInactiveIndex = context->currentIndex;
    } else if (context->firstInactiveIndex == context->currentIndex && !HandleIdlePass(context)) {
        return 0;
    }
    const int row = context->currentEntry.row;
    SetCellPicture(1, row, context->pictures.sleepingPicture);
    SetRowCellsDimmed(row, 1);
    return 0;
}

void MeasureThreadActiveCycleInitialisation(MeasureThreadContext* context) {
    context->firstInactiveIndex = 0;
    context->worstLogClass = kNoLogClass;
    const int row = context->currentEntry.row;
    SetRowCellsDimmed(row, 0);
    if (context->loggingEnabled == 0) {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        MeasureSetMeasurementResultsGreyState(1);
    }
    SetCellColour(2, row, kWorkingColour);
    SetCellDimmed(1, row, 0);
    SetCellPicture(1, row, context->pictures.configurePicture);
}

int MeasureThreadAnalyzerInputConfigurationCheck(MeasureThreadContext* context) {
    if (EDITION == EDITION_TS_ROUTER && Router.type == ROUTER_TYPE_INTERN) {
        return 1;
    }
    return QVX_VerifyAnalyzerPortType(context->instrument, context->currentEntry, context->pictures,
                                      1, context) != 0
               ? 1
               : 0;
}

int MeasureThreadConfigurationSet(MeasureThreadContext* context) {
    if (context->lastConfiguredIndex == context->currentIndex) {
        const int lost = QVX_CheckForTsSyncLoss(context->instrument, context->currentEntry,
                                                context->pictures, 1, context);
        if (lost == -1) {
            return 0;
        }
        // The read may have found the instrument restarted, and the port
        // forgotten: then it is set up below, its log cleared with it.
        if (lost == 1 && context->lastConfiguredIndex == context->currentIndex) {
            if (QVX_ClearLog(context->instrument, context->currentEntry, context->pictures, 1,
                             context) == 0) {
                return 0;
            }
            context->logSequenceNumber = LOG_SEQUENCE_NONE_READ;
        }
    }
    if (context->lastConfiguredIndex != context->currentIndex) {
        context->lastConfiguredIndex = context->currentIndex;
        if (EDITION == EDITION_IP && context->ipPresetsLost == 1 &&
            RestoreOwnIpPresets(context) == 0) {
            return 0;
        }
        if (QVX_ChangeConfiguration(context->instrument, context->ipInputIndex,
                                    context->ipInputActivated, context->pictures, 1, context,
                                    context->entries, context->currentIndex) == 0) {
            return 0;
        }
    }
    Pal_GetStepProcessingTime(4);
    return MeasureThreadCheckButtonsAndWaitAndGetLogs(
               context, context->currentEntry.measurementTime, kCycleText,
               context->pictures.loggingPicture, context->loggingEnabled) == 1
               ? 1
               : 0;
}
