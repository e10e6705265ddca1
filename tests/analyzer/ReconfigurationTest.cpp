// Applying one entry to its port against the simulated instrument, in every
// edition: the order of the steps as the instrument received them, the
// settling against the fixed pause, the monitoring configuration written
// only when it changes, what the measurement thread's context holds
// afterwards, and every step's failure retried and given up.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnalyzerFixture.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "RouterControl.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

constexpr double kScale = 0.01;  // ORVANE_TIME_SCALE of this test
constexpr std::uint32_t kSomeLogCursor = 17;
constexpr int kNoLogEntry = 5;  // the worst log class of a measurement without one

// What differs between the editions: the first port's inputs, the entry's
// parameters, and what the instrument receives.
struct EditionCase {
    Edition edition;
    json capability;
    const char* inputMode;
    std::vector<std::string> steps;
    // The settling: the wait before the user texts, in program seconds, with
    // Measure.extraSwitchingTime 1 (the loss limit when the signal never
    // goes: time-out less the settle time; else the plain pause).
    double settleSeconds;
};

const std::vector<std::string> kStop = {"stop:1", "stop-watch:1", "monitor-configuration:1"};
const std::vector<std::string> kStart = {"user-texts:1", "clear-log:1", "start:1", "led:1"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b,
                              const std::vector<std::string>& c = {}) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

const EditionCase& ThisEdition() {
    static const std::vector<EditionCase> cases = {
        // With "Intern" the other port the list uses goes off first (after
        // its own stop), then the entry's port gets its type.
        {EDITION_TS_ROUTER,
         {"ASI"},
         "ASI",
         Join({"type?:2", "stop:2", "stop-watch:2", "type=:2", "type=:1"}, kStop, kStart),
         4},
        {EDITION_DVB_T2,
         {"DVBT2"},
         "DVBT2",
         Join(kStop, {"parameters:1", "settle:.3.2.1.6.1.19:1"}, kStart),
         11},
        {EDITION_DVB_S,
         {"DVBS"},
         "DVBS",
         Join(kStop, {"parameters:1", "settle:.3.2.1.2.1.31:1"}, kStart),
         6},
        {EDITION_DVB_TH,
         {"DVBT"},
         "DVBT",
         Join(kStop, {"parameters:1", "settle:.3.2.1.1.1.12:1"}, kStart),
         6},
        {EDITION_J83,
         {"DVBC"},
         "DVBC",
         Join(kStop, {"parameters:1", "settle:.3.2.1.3.1.14:1"}, kStart),
         6},
        // The IP input goes to the analyzer's own preset row 4.
        {EDITION_IP, {"ASI", "IP"}, "ASI", Join(kStop, {"parameters:4"}, kStart), 4},
        {EDITION_BASIC, {"ASI"}, "ASI", Join(kStop, kStart), 4},
    };
    const auto found = std::find_if(cases.begin(), cases.end(),
                                    [](const EditionCase& c) { return c.edition == EDITION; });
    return *found;
}

int showInputsCalls = 0;
void CountShowInputs() {
    ++showInputsCalls;
}

class Reconfiguration : public AnalyzerTest {
  protected:
    void SetUp() override {
        AnalyzerTest::SetUp();
        const EditionCase& edition = ThisEdition();
        StartInstrument({{"analyzers",
                          {{{"ports",
                             {{{"capability", edition.capability}},
                              {{"capability", {"ASI"}}, {"behaviour", {{"acceptedTypes", {1, 2}}}}},
                              json::object(),
                              json::object()}},
                            {"ipPresets", {{{"row", 4}}, {{"row", 5}}, {{"row", 6}}}}}}}});
        instrument_.analyzers[0].ownPresetRows = {4, 5, 6};
        RfLimits limits;
        limits.levelMin = -60;
        limits.merMin = 21;
        limits.ipBitRateMax = 1e9;
        instrument_.monitorConfigurations = {{"Default", limits}};
        Measure.extraSwitchingTime = 1;

        ConfigurationEntry entry = Entry(0, 1, 1);
        entry.inputMode = edition.inputMode;
        entry.monitorConfiguration = "Default";
        entry.frequency = EDITION == EDITION_DVB_S ? 1234.5678 : 474;
        entry.dvbsSymbolRate = 27.5;
        entry.dvbsStandardIndex = 1;
        entry.cableSymbolRate = 6.9;
        entry.dvbt2BandwidthIndex = 3;
        entry.ipAddress = {239, 1, 2, 3};
        entry.ipPort = 5000;
        entry.ipMonitorConfiguration = "Default";
        ConfigurationEntry other = Entry(0, 2, 2);
        other.inputMode = "ASI";
        list_ = {entry, other};
        Requests();
    }

    void TearDown() override {
        Measure.extraSwitchingTime = 0;
        ShowInputsHook = nullptr;
        AnalyzerTest::TearDown();
    }

    // A measurement thread's context as it stands before its first entry.
    MeasureThreadContext FreshContext() {
        MeasureThreadContext context;
        context.instrument = instrument_;
        context.entries = list_;
        context.currentEntry = list_[0];
        context.pictures = Gui.pictures;
        context.logSequenceNumber = kSomeLogCursor;
        context.lastMonitorConfiguration = -1;
        return context;
    }

    int Apply(MeasureThreadContext* context) {
        ConfigurationList& list = context != nullptr ? context->entries : list_;
        const QvxInstrument& instrument = context != nullptr ? context->instrument : instrument_;
        return QVX_ChangeConfiguration(instrument, 4, 0, Gui.pictures, context ? 1 : 2, context,
                                       list, 1);
    }

    ConfigurationList list_;
};

bool Has(const std::vector<std::string>& steps, const std::string& prefix) {
    return std::any_of(steps.begin(), steps.end(),
                       [&](const std::string& step) { return step.rfind(prefix, 0) == 0; });
}

}  // namespace

TEST_F(Reconfiguration, TheStepsReachThePortInTheirOrder) {
    const EditionCase& edition = ThisEdition();
    showInputsCalls = 0;
    ShowInputsHook = CountShowInputs;
    MeasureThreadContext context = FreshContext();
    context.instrument.currentLimits.emplace().levelMax = 99;
    ASSERT_EQ(Apply(&context), 1);
    const std::vector<QvxSimRequest> requests = Requests();
    EXPECT_EQ(Steps(requests), edition.steps);
    EXPECT_TRUE(ShownErrors().empty());

    // The stop goes out as "off" (2), the start as "on" (1); the stop's
    // wait looks at the log of the same port.
    EXPECT_EQ(context.monitoringStopped, 0);
    EXPECT_EQ(context.logSequenceNumber, LOG_SEQUENCE_NONE_READ);
    EXPECT_EQ(context.lastMonitorConfiguration, 0);
    if (EDITION == EDITION_TS_ROUTER || EDITION == EDITION_BASIC) {
        ASSERT_TRUE(context.instrument.currentLimits.has_value());
        EXPECT_EQ(context.instrument.currentLimits->levelMax, 99) << "no limits in this edition";
    } else {
        EXPECT_EQ(context.instrument.currentLimits, instrument_.monitorConfigurations[0].limits);
    }
    if (EDITION == EDITION_TS_ROUTER) {
        EXPECT_EQ(Router.analyzerIndex, 0);
        EXPECT_EQ(Router.portNumber, 1);
        EXPECT_EQ(showInputsCalls, 1);
    } else {
        EXPECT_EQ(showInputsCalls, 0);
    }

    // The settling before the user texts: the wait on the edition's value
    // or the pause of 1000 ms * 1 + 3000 ms.
    const auto firstTexts = std::find_if(
        requests.begin(), requests.end(),
        [](const QvxSimRequest& r) { return Steps({r})[0].rfind("user-texts", 0) == 0; });
    ASSERT_NE(firstTexts, requests.end());
    auto before = firstTexts - 1;
    while (Steps({*before})[0].rfind("settle", 0) == 0) {
        --before;
    }
    const double waited = (firstTexts->time - before->time) / kScale;
    // Only a lower bound: on a loaded machine the requests around the wait
    // take program time of their own at this scale.
    EXPECT_GE(waited, edition.settleSeconds * 0.98);
    // The user texts name the entry.
    EXPECT_EQ(firstTexts->values.back()["value"], "Alias");
}

TEST_F(Reconfiguration, AMeasurementThreadWritesTheMonitoringConfigurationOnlyWhenItChanges) {
    // A locked reading that the listed configuration accepts (its limits
    // left at 0 take the values of 0 it holds); the limits the context holds
    // before the call stand for those of the entry configured before, which
    // reject it (the level below 0 dBm, the IP bit rate above 0), as limits
    // of 0 would.
    RfResults reading;
    reading.carrierLocked = 1;
    reading.level = {-40.0, 1};
    reading.mer = {30.0, 1};
    reading.dvbtAgcLocked = reading.dvbtMpegLocked = 1;
    reading.cableMpegLocked = 1;
    reading.dvbt2AgcLocked = reading.dvbt2MpegLocked = 1;
    reading.ipDataType = 2;
    reading.ipBitRate = 1000;
    RfLimits before;
    before.levelMax = 99;
    // Only these editions judge values against the limits they copy.
    const bool copies = EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
    struct Case {
        const char* name;
        bool withContext;
        int lastWritten;
        int index;
        bool written;
        bool inError;  // the reading, as the thread judges it afterwards
    };
    const Case cases[] = {
        {"the same configuration as before", true, 0, 0, false, true},
        {"the thread's first entry", true, -1, 0, true, false},
        // The list of the thread does not hold it: nothing is read past it,
        // and the reading is judged against no limits, neither the other
        // entry's nor limits of 0.
        {"a configuration the thread's list lacks", true, 0, 2, true, false},
        {"the table thread: always", false, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_[0].monitorConfigurationIndex = c.index;
        MeasureThreadContext context = FreshContext();
        context.lastMonitorConfiguration = c.lastWritten;
        context.instrument.currentLimits = before;
        ASSERT_EQ(Apply(c.withContext ? &context : nullptr), 1);
        const std::vector<std::string> steps = Steps(Requests());
        EXPECT_TRUE(Has(steps, "stop:1")) << "the stop happens all the same";
        EXPECT_EQ(Has(steps, "monitor-configuration"), c.written);
        if (c.withContext) {
            EXPECT_EQ(context.lastMonitorConfiguration, c.written ? c.index : c.lastWritten);
            if (copies) {
                EXPECT_EQ(MeasureEntryHasError(reading, list_[0], context.instrument, kNoLogEntry),
                          c.inError);
            }
        }
    }
}

TEST_F(Reconfiguration, EachFailingStepIsRetriedAndCanBeGivenUp) {
    const bool writesParameters = EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
    std::string parameterOid;
    switch (EDITION) {
        case EDITION_DVB_T2:
            parameterOid = PortOid(".3.1.5.25.1.5", 0, 1);
            break;
        case EDITION_DVB_S:
            parameterOid = PortOid(".3.1.5.10.1.5", 0, 1);
            break;
        case EDITION_DVB_TH:
            parameterOid = PortOid(".3.1.5.5.1.5", 0, 1);
            break;
        case EDITION_J83:
            parameterOid = PortOid(".3.1.5.15.1.5", 0, 1);
            break;
        case EDITION_IP:
            parameterOid = PortOid(".3.1.5.20.1.4", 0, 4);
            break;
        default:
            break;
    }
    struct Case {
        const char* name;
        std::string oid;
        const char* message;
        // A step that must not follow once this one is given up.
        const char* notAfter;
        int stoppedWhenGivenUp;
        std::uint32_t cursorWhenGivenUp;
    };
    std::vector<Case> cases = {
        {"stop", PortOid(".3.1.3.9.1.1", 0, 1), ">>> Couldn't execute (Monitor stop).\n",
         "monitor-configuration", 0, kSomeLogCursor},
        {"monitoring configuration", PortOid(".3.1.2.5.1.25", 0, 1),
         ">>> Couldn't execute (Set monitor configuration).\n", "user-texts", 1, kSomeLogCursor},
        {"user texts", PortOid(".3.1.2.5.1.10", 0, 1), ">>> Couldn't execute (Set user texts).\n",
         "clear-log", 1, kSomeLogCursor},
        {"log clearing", PortOid(".3.1.3.9.1.2", 0, 1), ">>> Couldn't execute (Clear log).\n",
         "start", 1, kSomeLogCursor},
        {"monitoring start", PortOid(".3.1.2.5.1.20", 0, 1),
         ">>> Couldn't execute (Check for monitoring start).\n", "none", 1, LOG_SEQUENCE_NONE_READ},
    };
    if (writesParameters) {
        cases.push_back({"parameters", parameterOid, ">>> Couldn't execute (Set configuration).\n",
                         "user-texts", 1, kSomeLogCursor});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failing until the failure shows: the step is tried again after the
        // wait, and the call goes on.
        sim_->SetFault({{"oid", c.oid}, {"fault", "error-status"}, {"status", "genErr"}});
        MeasureThreadContext context = FreshContext();
        EXPECT_EQ(WithFaultsEndedOnError(*sim_, [&] { return Apply(&context); }), 1);
        std::vector<std::string> shown = ShownErrors();
        ASSERT_GE(shown.size(), 1u);
        for (const std::string& text : shown) {
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        }
        EXPECT_TRUE(Has(Steps(Requests()), "start:1"));

        // For good, until the operator gives up.
        sim_->SetFault({{"oid", c.oid}, {"fault", "error-status"}, {"status", "genErr"}});
        context = FreshContext();
        EXPECT_EQ(WithAbort([&] { return Apply(&context); }), 0);
        // Inside a measurement thread the abort ends the cycles.
        EXPECT_EQ(Measure.runControl, RUN_TERMINATE);
        Measure.runControl = RUN_ACTIVE;
        sim_->ClearFaults();
        EXPECT_FALSE(Has(Steps(Requests()), c.notAfter));
        EXPECT_EQ(context.monitoringStopped, c.stoppedWhenGivenUp);
        EXPECT_EQ(context.logSequenceNumber, c.cursorWhenGivenUp);
        ShownErrors();
    }
}

TEST_F(Reconfiguration, AnIndexOutsideTheListIsRefusedBeforeAnythingIsSent) {
    for (const int index : {0, 3, -1}) {
        EXPECT_EQ(
            QVX_ChangeConfiguration(instrument_, 4, 0, Gui.pictures, 2, nullptr, list_, index), 0)
            << index;
    }
    EXPECT_TRUE(Requests().empty());
}
