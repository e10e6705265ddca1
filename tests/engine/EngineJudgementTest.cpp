// The cycles' pure decisions: the log filter, the active period, the
// plausibility of a reading and the judgement of an entry, with the limits
// and values that a broken reading can bring (huge, infinite, NaN).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Clock.h"
#include "Edition.h"
#include "MeasureControl.h"

namespace {

// Feeds hand-made log lists, clock readings and instrument results to the engine's decision
// functions and checks their verdicts. Healthy() and Limited() are a matched pair: the reading
// tests start from them and change a field or two, so a changed verdict can be put down to that
// field. MeasureCheckPlausibility changes the results it is given and MeasureResultsLocked then
// reads the outcome; Locked() runs the two in that order. MeasureEntryHasError is asked
// separately, with the limits and a log class. EDITION selects the fields and rules, so one run
// covers the rules of one edition.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The number and its valid flag are separate fields, so a test can spoil either one alone: a NaN
// that is still marked valid, or a good number marked invalid.
MeasureFloat Valid(double value) {
    MeasureFloat f;
    f.value = value;
    f.valid = 1;
    return f;
}

LogEntry Log(std::uint32_t sequence, int event, int logClass) {
    LogEntry entry;
    entry.sequenceNumber = sequence;
    entry.event = event;
    entry.logClass = logClass;
    return entry;
}

// Ring columns with as many items as the measurement columns give them.
int RingItems(int column) {
    // Handed as a function to MeasureCheckPlausibility, which needs the ring sizes. The columns
    // named here are the exceptions and the last number of each line is the size for the rest, so
    // a changed ring has to be changed here too.
    switch (EDITION) {
        case EDITION_DVB_TH:
            return column == 7 ? 4 : column == 8 ? 4 : column == 18 ? 4 : 6;
        case EDITION_DVB_T2:
            return column == 9 ? 7 : column == 10 ? 8 : column == 14 || column == 21 ? 3 : 7;
        default:
            return 14;
    }
}

// A healthy locked reading of the edition, and limits it keeps.
RfResults Healthy() {
    // The fields of all editions are filled in side by side, so that one reading serves whichever
    // edition is built. Fields not named keep the defaults of RfResults.
    RfResults r;
    r.carrierLocked = 1;
    r.level = Valid(-40.0);
    r.mer = Valid(30.0);
    r.per = Valid(0.0);
    r.dvbtAgcLocked = r.dvbtMpegLocked = 1;
    r.dvbtBerAfterViterbi = Valid(1e-7);
    r.dvbsCn = Valid(12.0);
    r.dvbsEbn0 = Valid(10.0);
    r.dvbsBerFirst = Valid(1e-7);
    r.dvbsBerSecond = Valid(1e-7);
    r.cableMpegLocked = 1;
    r.cableBerBeforeRs = Valid(1e-7);
    r.cableSymbolRateOffset = Valid(1200.0);
    r.cableFrequencyOffset = Valid(150.0);
    r.dvbt2AgcLocked = r.dvbt2MpegLocked = 1;
    r.dvbt2PlpRotated = 1;
    r.dvbt2BbFramesAfterBch = 2;
    r.dvbt2BerBeforeLdpc = Valid(1e-7);
    r.dvbt2BerBeforeBch = Valid(1e-9);
    // Counted in hundredths: -150 stands for -1.5 ppm, inside the limit of 2.0 that Limited()
    // sets. MeasureCheckPlausibility derives dvbt2BitrateOffsetPpm from it; until that has run,
    // the ppm field is still at its default.
    r.dvbt2BitrateOffset = -150;
    r.ipDataType = 2;
    r.ipTsPacketsPerIpPacket = 7;
    // Seven transport stream packets of 188 bytes make 1316, so this length agrees with the packet
    // count set above.
    r.ipDataLength = 1316;
    r.ipBitRate = 40000000;
    r.ipTsBitRate = 38000000;
    r.ipNominalTsBitRate = 38000000;
    r.ipMdiDelayFactor = 30;
    return r;
}

// Each limit leaves room around the value in Healthy(), for example a level of -40 between -70 and
// -20. A new limit that Healthy() breaks would make the tests that begin with a reading free of
// errors fail.
QvxInstrument Limited() {
    QvxInstrument instrument;
    RfLimits& l = instrument.currentLimits.emplace();
    l.levelMin = -70.0;
    l.levelMax = -20.0;
    l.merMin = 20.0;
    l.perMax = 10.0;
    l.dvbtBerAfterViterbiMax = 1e-4;
    l.dvbsCnMin = 5.0;
    l.dvbsEbn0Min = 4.0;
    l.dvbsBerFirstMax = 1e-4;
    l.dvbsBerSecondMax = 1e-4;
    l.cableBerBeforeRsMax = 1e-4;
    l.dvbt2BerBeforeLdpcMax = 1e-4;
    l.dvbt2BerBeforeBchMax = 1e-6;
    l.dvbt2FrequencyOffsetMax = 1000.0;
    l.dvbt2BitrateOffsetMax = 2.0;
    // In the units the instrument reads: bit/s, hundredths of a ms.
    l.ipDataLengthMin = 188;
    l.ipDataLengthMax = 1500;
    l.ipBitRateMin = 1000000;
    l.ipBitRateMax = 100000000;
    l.ipTsBitRateMin = 1000000;
    l.ipTsBitRateMax = 90000000;
    l.ipNominalTsBitRateMin = 1000000;
    l.ipNominalTsBitRateMax = 90000000;
    l.ipLimit8310 = 50;
    l.ipLimit8320 = 5;
    return instrument;
}

ConfigurationEntry PortEntry() {
    ConfigurationEntry entry;
    entry.analyzer = 0;
    entry.port = 1;
    return entry;
}

// Takes the reading by value because the plausibility check writes into it. The caller's r stays
// as it was, so a test can spoil one more field and ask again; a test that wants the changed
// fields has to call the check itself.
int Locked(RfResults r) {
    MeasureCheckPlausibility(r, PortEntry(), Limited(), RingItems);
    return MeasureResultsLocked(r);
}

}  // namespace

TEST(EngineJudgement, TheLogFilterDropsTheProgramsOwnEventsAndRenumbers) {
    struct Case {
        const char* name;
        std::vector<LogEntry> list;
        std::vector<std::uint32_t> numbers;
        int worst;
    };
    // The worst class is the lowest number among the entries that remain, and 5 when none remain.
    // In the first case 407 is dropped and classes 2 and 3 stay, giving 2. In the second all the
    // dropped entries have class 1, yet the answer is 5, so dropped entries do not count. In the
    // third the sequence falls from 3999999999 to 1, which starts the new numbers at 1 again.
    const Case cases[] = {
        {"a stop event among three",
         {Log(1000, 604, 2), Log(1001, 407, 4), Log(1002, 605, 3)},
         {1, 2},
         2},
        {"only the program's own",
         {Log(7, 405, 1), Log(8, 406, 1), Log(9, 408, 1), Log(10, 418, 1), Log(11, 458, 1),
          Log(12, 459, 1), Log(13, 460, 1), Log(14, 461, 1)},
         {},
         5},
        {"a restarted numbering counts again",
         {Log(3999999999u, 604, 3), Log(1, 604, 4), Log(2, 604, 1)},
         {1, 1, 2},
         1},
        {"empty", {}, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LogEntry> list = c.list;
        // A value that no case expects, so a filter that leaves the result unwritten, as it might
        // for an empty list, fails the comparison.
        int worst = -1;
        MeasureThreadFilterLogList(list, &worst);
        std::vector<std::uint32_t> numbers;
        for (const LogEntry& entry : list) {
            numbers.push_back(entry.sequenceNumber);
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(worst, c.worst);
    }
}

TEST(EngineJudgement, AnActivePeriodHoldsOnItsDaysInsideItsWindowToTheMinute) {
    // Seven day flags from Monday to Sunday, then the start hour and minute and the end hour and
    // minute. DateTime counts its weekdays from Sunday as 0, so weekday 0 belongs to the last flag
    // and weekday 1 to the first.
    const Aps always{1, 1, 1, 1, 1, 1, 1, 0, 0, 23, 59};
    // The end minute belongs to the window: 8:00 to 8:00 holds from 8:00:00 to 8:00:59 and is over
    // at 8:01:00.
    const Aps oneMinute{1, 1, 1, 1, 1, 1, 1, 8, 0, 8, 0};
    // A start after the end does not wrap over midnight. Such a window holds at no time, neither
    // at 23:00 nor at 3:00.
    const Aps overMidnight{1, 1, 1, 1, 1, 1, 1, 22, 0, 6, 0};
    const Aps sundays{0, 0, 0, 0, 0, 0, 1, 0, 0, 23, 59};
    struct Case {
        const char* name;
        Aps aps;
        int weekday, hour, minute, second;
        bool holds;
    };
    const Case cases[] = {
        {"whole day, midnight", always, 3, 0, 0, 0, true},
        {"whole day, last second", always, 6, 23, 59, 59, true},
        {"one minute, its first second", oneMinute, 1, 8, 0, 0, true},
        {"one minute, its last second", oneMinute, 1, 8, 0, 59, true},
        {"one minute, the minute after", oneMinute, 1, 8, 1, 0, false},
        {"one minute, the minute before", oneMinute, 1, 7, 59, 59, false},
        {"start after end, late", overMidnight, 2, 23, 0, 0, false},
        {"start after end, early", overMidnight, 2, 3, 0, 0, false},
        {"Sunday only, on Sunday", sundays, 0, 12, 0, 0, true},
        {"Sunday only, on Monday", sundays, 1, 12, 0, 0, false},
        {"Sunday only, on Saturday", sundays, 6, 12, 0, 0, false},
    };
    for (const Case& c : cases) {
        DateTime now;
        now.weekday = c.weekday;
        now.hour = c.hour;
        now.minute = c.minute;
        now.second = c.second;
        EXPECT_EQ(ActivePeriodHolds(c.aps, now), c.holds) << c.name;
    }
}

// Local seconds since 1970 (the active periods are local times).
double Local(int year, int month, int day, int hour, int minute) {
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one. A failed conversion is therefore reported while the test runs on.
    double epoch = 0;
    EXPECT_TRUE(LocalTimeToEpoch(year, month, day, hour, minute, 0, epoch));
    return epoch;
}

// A step shows as the two times of a look moving by different amounts. In the first case the
// program time goes from 10 to 20 while the time of day goes from 10:18 to 12:18, two hours too
// far. The period from 11:00 to 11:59 was jumped over, so the look after the step is active once,
// and the next one is not.
TEST(EngineJudgement, OneStepOfTheClockNeitherRunsADaysPeriodTwiceNorSkipsItWhole) {
    // Each case is one entry's looks in turn: the program time of the look
    // and the time of day the clock read, which steps where the two part.
    // 2026-12-14 is a Monday.
    const Aps tuesday10{0, 1, 0, 0, 0, 0, 0, 10, 0, 10, 59};
    const Aps tuesday11{0, 1, 0, 0, 0, 0, 0, 11, 0, 11, 59};
    const Aps tuesdayLate{0, 1, 0, 0, 0, 0, 0, 10, 0, 12, 59};
    const Aps tuesdayFirstHour{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 59};
    const Aps mondayLastHour{1, 0, 0, 0, 0, 0, 0, 23, 0, 23, 59};
    const Aps mondays10{1, 0, 0, 0, 0, 0, 0, 10, 0, 10, 59};
    // Six minutes, from 11:00 to 11:05. Its case looks at 10:54 and again 900 seconds later at
    // 11:09, with both clocks moving alike: a period missed without a step is not made up for.
    const Aps shortOne{0, 1, 0, 0, 0, 0, 0, 11, 0, 11, 5};
    // Start after end, so the window holds nowhere. The step from 21:00 to 7:00 the next day
    // passes over no period and there is nothing to make up for.
    const Aps never{1, 1, 1, 1, 1, 1, 1, 22, 0, 6, 0};
    const Aps always{1, 1, 1, 1, 1, 1, 1, 0, 0, 23, 59};
    const Aps mondayAllDay{1, 0, 0, 0, 0, 0, 0, 0, 0, 23, 59};
    struct Look {
        double program;
        double timeOfDay;
        bool active;
    };
    struct Case {
        const char* name;
        Aps aps;
        std::vector<Look> looks;
    };
    const double tue = Local(2026, 12, 15, 0, 0);
    const double mon = Local(2026, 12, 14, 0, 0);
    // Seconds in an hour, so fractions read as minutes: 0.1 * h is 6 minutes and 10.95 * h is
    // 10:57.
    const double h = 3600;
    // For steps back, it matters whether the period had already ended. From 10:57 the program runs
    // on to 11:02, past the end at 10:59, so a step back to 10:30 does not start it again. With a
    // window up to 12:59, a step from 12:18 to 10:18 happens inside a period still running, which
    // goes on. The long step of a week passes Monday 10:00 and gives one pass, not a series.
    const Case cases[] = {
        {"forward over the whole period: one pass after the step",
         tuesday11,
         {{0, tue + 10.3 * h, false},
          {10, tue + 10.3 * h + 10, false},
          {20, tue + 12.3 * h + 20, true},
          {30, tue + 12.3 * h + 30, false}}},
        {"forward over what was still to come of the period: one pass",
         tuesday10,
         {{0, tue + 9.9 * h, false}, {600, tue + 12 * h, true}, {610, tue + 12 * h + 10, false}}},
        {"forward after a pass in the period: none again",
         tuesday10,
         {{0, tue + 10.5 * h, true}, {10, tue + 12.5 * h + 10, false}}},
        {"forward by a week: the latest period missed, once",
         mondays10,
         {{0, tue + 12 * h, false},
          {10, tue + 7 * 24 * h + 12 * h, true},
          {20, tue + 7 * 24 * h + 12 * h + 10, false}}},
        {"a long pass over a period without a step: no pass",
         shortOne,
         {{0, tue + 10.9 * h, false}, {900, tue + 10.9 * h + 900, false}}},
        {"forward over a night that no window holds: no pass",
         never,
         {{0, tue + 21 * h, false}, {10, tue + 31 * h, false}}},
        {"back into the period that had run out: not again",
         tuesday10,
         {{0, tue + 10.95 * h, true},
          {300, tue + 10.95 * h + 300, false},
          {310, tue + 10.5 * h, false},
          {320, tue + 10.5 * h + 10, false}}},
        {"back within the period: it goes on",
         tuesdayLate,
         {{0, tue + 12.3 * h, true}, {10, tue + 10.3 * h, true}, {20, tue + 10.3 * h + 10, true}}},
        {"back before a period not run yet: it runs",
         tuesday10,
         {{0, tue + 11.5 * h, false},
          {10, tue + 9.5 * h, false},
          {1810, tue + 10 * h, true},
          {1820, tue + 10 * h + 10, true}}},
        {"back over midnight: yesterday's period not again",
         mondayLastHour,
         {{0, mon + 23.5 * h, true}, {1800, tue, false}, {1810, mon + 23.5 * h + 10, false}}},
        {"back over midnight, all day every day: it goes on",
         always,
         {{0, tue + 0.5 * h, true},
          {10, mon + 23.5 * h + 10, true},
          {20, mon + 23.5 * h + 20, true}}},
        {"back over midnight into a whole day's period that had ended: not again",
         mondayAllDay,
         {{0, mon + 23.9 * h, true},
          {720, tue + 0.1 * h, false},
          {730, mon + 23.9 * h + 10, false}}},
        {"back over midnight: today's first period goes on where it comes again",
         tuesdayFirstHour,
         {{0, tue + 0.2 * h, true}, {10, mon + 23.2 * h, false}, {2890, tue + 10, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both carry what was seen from one look to the next and must start fresh for each case;
        // declared outside the loop over the cases, they would let one case's passes suppress the
        // next one's.
        ActivePeriodLook look;
        ClockReading latest;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const ClockReading now{c.looks[i].program, c.looks[i].timeOfDay};
            const ActivePeriodVerdict verdict = ActivePeriodAt(c.aps, look, latest, now);
            EXPECT_EQ(verdict.active, c.looks[i].active) << "look " << i;
            // Has to follow the verdict: ActivePeriodAt compares now with the look before it, and
            // storing now first would leave no difference in which to see a step.
            RememberActivePeriodLook(look, latest, now, verdict);
        }
    }
}

TEST(EngineJudgement, PlausibilityComparesFloatingPointValuesAsTheyAre) {
    // Without a healthy reading that locks, the zeros expected below would prove nothing about the
    // level.
    ASSERT_EQ(Locked(Healthy()), 1);
    if (EDITION == EDITION_IP) {
        GTEST_SKIP() << "the IP readings are integers";
    }
    struct Case {
        const char* name;
        double level;
        int locked;
    };
    // The bound is judged on the whole part, so 1000000.9 counts as 1000000 and passes while
    // 1000001.0 does not. 1e300 and the infinities do not fit an integer, and NaN is false in
    // every ordered comparison, so a check that converts first or only asks whether the value is
    // too large would go wrong on them.
    const Case cases[] = {
        {"a million and a bit, truncated", 1000000.9, 1},
        {"just beyond a million", 1000001.0, 0},
        {"far beyond any integer", 1e300, 0},
        {"minus infinity", -kInf, 0},
        {"not a number", kNaN, 0},
    };
    for (const Case& c : cases) {
        RfResults r = Healthy();
        r.level.value = c.level;
        EXPECT_EQ(Locked(r), c.locked) << c.name;
    }
}

TEST(EngineJudgement, TheEditionsOwnPlausibilityRules) {
    RfResults r = Healthy();
    switch (EDITION) {
        case EDITION_DVB_TH:
            r.dvbtBerAfterViterbi.value = 5.0;
            r.dvbtBerAfterViterbi.valid = 1;
            EXPECT_EQ(Locked(r), 0);
            r = Healthy();
            // One more than 65535, the largest value that 16 bits hold.
            r.dvbtCellId = 65536;
            EXPECT_EQ(Locked(r), 0);
            // Without W61 the sideband and the BER before Viterbi are not judged.
            r = Healthy();
            r.dvbtSidebandPosition = 9;
            r.dvbtBerBeforeViterbi.valid = 0;
            EXPECT_EQ(Locked(r), 1);
            break;
        case EDITION_DVB_S:
            // A DVB-S entry on a QVX: the second BER is not judged.
            r.dvbsBerSecond.valid = 0;
            EXPECT_EQ(Locked(r), 1);
            // The second BER is still invalid here. The check above locked in spite of it, so the
            // lost lock comes from the NaN alone.
            r.dvbsCn.value = kNaN;
            EXPECT_EQ(Locked(r), 0);
            break;
        case EDITION_J83: {
            // A copy of its own, since Locked() throws away the reading that the check changed.
            // The check divides the symbol rate offset by a million: 1200.0 becomes 0.0012.
            RfResults rescaled = Healthy();
            MeasureCheckPlausibility(rescaled, PortEntry(), Limited(), RingItems);
            EXPECT_DOUBLE_EQ(rescaled.cableSymbolRateOffset.value, 0.0012);
            r.cableBerBeforeRs.value = kNaN;
            EXPECT_EQ(Locked(r), 0);
            break;
        }
        case EDITION_DVB_T2: {
            struct Offset {
                std::int32_t hundredths;
                int valid;
            };
            // 1000000 hundredths are 10000 ppm, the last value accepted, and one hundredth more is
            // refused. The smallest 32-bit integer has no positive counterpart in its type, so
            // taking its magnitude as an integer would overflow.
            for (const Offset o : {Offset{1000000, 1}, Offset{1000001, 0},
                                   Offset{std::numeric_limits<std::int32_t>::min(), 0}}) {
                RfResults t = Healthy();
                t.dvbt2BitrateOffset = o.hundredths;
                MeasureCheckPlausibility(t, PortEntry(), Limited(), RingItems);
                EXPECT_EQ(t.dvbt2BitrateOffsetPpm.valid, o.valid) << o.hundredths;
                EXPECT_EQ(MeasureResultsLocked(t), o.valid) << o.hundredths;
            }
            r.dvbt2PlpRotated = -1;
            EXPECT_EQ(Locked(r), 0);
            r = Healthy();
            r.dvbt2FrequencyOffset = std::numeric_limits<std::int32_t>::min();
            EXPECT_EQ(Locked(r), 0);
            break;
        }
        case EDITION_IP:
            r.ipTsPacketsPerIpPacket = 9;
            EXPECT_EQ(Locked(r), 0);
            break;
        default:
            break;
    }
}

TEST(EngineJudgement, ABrokenLimitNeverPassesAValue) {
    const RfResults healthy = Healthy();
    const ConfigurationEntry entry = PortEntry();
    // Log class 5 is also what the filter reports for an empty list. Classes 5 and 4 leave a
    // healthy reading without error, while class 3 makes the entry an error although all its
    // values keep their limits.
    ASSERT_FALSE(MeasureEntryHasError(healthy, entry, Limited(), 5));
    EXPECT_FALSE(MeasureEntryHasError(healthy, entry, Limited(), 4)) << "a system entry";
    EXPECT_TRUE(MeasureEntryHasError(healthy, entry, Limited(), 3)) << "an info entry";
    // A plain comparison would let a value pass under a maximum of NaN or plus infinity; only
    // minus infinity would refuse it by itself. The three together require that a limit which is
    // not finite counts as broken.
    for (const double broken : {kNaN, kInf, -kInf}) {
        QvxInstrument instrument = Limited();
        // The broken limit must be one that the edition judges, or the result would not depend on
        // it.
        if (EDITION == EDITION_IP) {
            instrument.currentLimits->ipBitRateMax = broken;
        } else {
            instrument.currentLimits->levelMax = broken;
        }
        EXPECT_TRUE(MeasureEntryHasError(healthy, entry, instrument, 5)) << broken;
    }
    // A value equal to its limit is no error.
    RfResults atLimit = healthy;
    // Exactly levelMax and, on the next line, exactly ipTsBitRateMax from Limited(), so that the
    // IP edition and the others each have a value on its limit.
    atLimit.level.value = -20.0;
    atLimit.ipTsBitRate = 90000000;
    EXPECT_FALSE(MeasureEntryHasError(atLimit, entry, Limited(), 5));
}

TEST(EngineJudgement, IpLimitsAreInTheInstrumentsOwnUnits) {
    if (EDITION != EDITION_IP) {
        GTEST_SKIP() << "IP edition only";
    }
    // 40 Mbit/s and 0.3 ms against limits of 1-100 Mbit/s and 0.5 ms, as
    // the instrument gives them in bit/s and hundredths of a ms.
    EXPECT_FALSE(MeasureEntryHasError(Healthy(), PortEntry(), Limited(), 5));
    RfResults slow = Healthy();
    // 51 hundredths are 0.51 ms, one step above the 50 of ipLimit8310; the healthy 30 lies below
    // it.
    slow.ipMdiDelayFactor = 51;
    EXPECT_TRUE(MeasureEntryHasError(slow, PortEntry(), Limited(), 5));
}

TEST(EngineJudgement, ADvbt2BitrateOffsetIsJudgedTruncated) {
    if (EDITION != EDITION_DVB_T2) {
        GTEST_SKIP() << "DVB-T2 edition only";
    }
    RfResults r = Healthy();
    // Set directly, because the judgement reads the ppm field and the plausibility check is not
    // run here. -2.9 is cut to -2, whose magnitude does not exceed the limit of 2.0; -3.0 stays 3
    // and does.
    r.dvbt2BitrateOffsetPpm = Valid(-2.9);
    EXPECT_FALSE(MeasureEntryHasError(r, PortEntry(), Limited(), 5));
    r.dvbt2BitrateOffsetPpm = Valid(-3.0);
    EXPECT_TRUE(MeasureEntryHasError(r, PortEntry(), Limited(), 5));
}

TEST(EngineJudgement, TheFileStepWritesBackOnlyWhatTheCycleKeepsInItsCopy) {
    MeasureThreadContext context;
    context.entries.resize(2);
    context.entryCount = 2;
    // Counts from 1: index 2 means entries[1], the element checked at the end.
    context.currentIndex = 2;
    // What the reconfiguration wrote into the list while the copy was taken.
    context.entries[1].userTextVariant = 2;
    // The copy does not have the 2 that was just put into the list. Writing the whole copy back
    // would lose it, so the step may carry over only the cycle's own fields, such as the log
    // sequence number and the error count set below.
    context.currentEntry = ConfigurationEntry{};
    context.currentEntry.logFile.sequenceNumber = 7;
    context.currentEntry.errorLogsSinceStart = 3;
    // One entry, so that the empty list expected at the end shows that the step clears what it has
    // handled.
    context.logList = {Log(1, 604, 2)};
    MeasureThreadWriteToFile(&context);
    EXPECT_EQ(context.entries[1].userTextVariant, 2);
    EXPECT_EQ(context.entries[1].logFile.sequenceNumber, 7);
    EXPECT_EQ(context.entries[1].errorLogsSinceStart, 3);
    EXPECT_TRUE(context.logList.empty());
}
