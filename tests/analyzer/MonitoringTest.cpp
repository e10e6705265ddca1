// Monitoring on one port against the simulated instrument: the start with
// its LED wait, the stop with the log confirmation, the configuration name,
// the log clearing, the sync-loss check, the router-fed port, and failures
// retried through ErrorHandling or given up by Abort.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "AnalyzerFixture.h"
#include "Clock.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "RouterControl.h"

using nlohmann::json;

namespace {

constexpr double kScale = 0.01;  // ORVANE_TIME_SCALE of this test
const std::string kControl = ".3.1.3.9.1.1";
const std::string kLed = ".3.1.2.5.1.20";

json OnePort(const json& behaviour) {
    return {{"analyzers", {{{"ports", {{{"behaviour", behaviour}}, json::object()}}}}}};
}

int Count(const std::vector<QvxSimRequest>& requests, const std::string& pdu,
          const std::string& oid) {
    int count = 0;
    for (const QvxSimRequest& request : requests) {
        count += request.pdu == pdu && request.oids.size() == 1 && request.oids[0] == oid;
    }
    return count;
}

class Monitoring : public AnalyzerTest {
  protected:
    int Start() { return QVX_MonitorStart(instrument_, Entry(0, 1), Gui.pictures, 1, nullptr); }
    int StopLog() {
        return QVX_CheckForMonitoringStopLog(instrument_, Entry(0, 1), Gui.pictures, 1, nullptr);
    }
};

}  // namespace

TEST_F(Monitoring, StartWaitsForTheLedToLeaveGrey) {
    struct Case {
        const char* name;
        json behaviour;
        int fewestReads;
        int mostReads;
        double litAfter;  // program seconds after the start's SET; 0: at once
    };
    const Case cases[] = {
        {"green at once", {{"ledDelay", 0}}, 1, 1, 0},
        {"LOS at once", {{"ledDelay", 0}, {"ledLit", 4}}, 1, 1, 0},
        // How many reads see it grey depends on how soon the first comes, which
        // a busy machine can delay past the 4 s (40 ms here): what must hold is
        // that the reads go on until one sees it lit, and stop there.
        {"lit after 4 s", {{"ledDelay", 4}}, 1, 9, 4},
        {"never lit: started anyway", {{"ledDelay", -1}}, 20, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInstrument(OnePort(c.behaviour));
        EXPECT_EQ(Start(), 1);
        const auto requests = Requests();
        const std::string led = PortOid(kLed, 0, 1);
        EXPECT_EQ(Count(requests, "set", PortOid(kControl, 0, 1)), 1);
        const int reads = Count(requests, "get", led);
        EXPECT_GE(reads, c.fewestReads);
        EXPECT_LE(reads, c.mostReads);
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(reads + 1));
        for (std::size_t i = 1; i < requests.size(); ++i) {
            EXPECT_GE((requests[i].time - requests[i - 1].time) / kScale, 0.45) << "poll " << i;
            if (c.litAfter > 0) {
                // Program seconds since the SET; a small margin for the two
                // clocks' readings of one moment.
                const double at = (requests[i].time - requests[0].time) / kScale;
                if (i + 1 < requests.size()) {
                    EXPECT_LT(at, c.litAfter + 0.1) << "a read after the LED was lit: " << i;
                } else {
                    EXPECT_GE(at, c.litAfter - 0.1) << "the reads ended while it was grey";
                }
            }
        }
        EXPECT_EQ(requests[0].values[0]["value"], 1);
        sim_.reset();
        QVX_CloseSession(instrument_.session);
        instrument_.session = 0;
    }
}

TEST_F(Monitoring, FailuresAreRetriedUntilTheySucceedOrAreAborted) {
    StartInstrument(OnePort({{"ledDelay", 0}}));
    // The start request fails until the simulator has refused it twice, so
    // that two retry waits pass however late a busy machine lets each try
    // come; a try that slips in before the fault ends fails as well.
    const std::string control = PortOid(kControl, 0, 1);
    sim_->SetFault({{"oid", control}, {"fault", "error-status"}, {"status", "genErr"}});
    std::atomic<int> started{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        started = Start();
        done = true;
    });
    const bool refusedTwice =
        WaitUntil([&] { return done || Count(sim_->RequestLog(), "set", control) >= 2; }) && !done;
    sim_->ClearFaults();
    worker.join();
    EXPECT_TRUE(refusedTwice) << "the start request was not tried again";
    EXPECT_EQ(started, 1);
    // Every refusal was shown and tried again, and the try that got through
    // was the last.
    const int sets = Count(Requests(), "set", control);
    const std::vector<std::string> shown = ShownErrors();
    EXPECT_GE(sets, 3);
    EXPECT_EQ(static_cast<int>(shown.size()) + 1, sets);
    for (const std::string& text : shown) {
        EXPECT_EQ(text.rfind(">>> Couldn't execute (Monitor start).\n", 0), 0u) << text;
    }

    // A failing LED read: the message, then the read again at once.
    sim_->SetFault({{"oid", PortOid(kLed, 0, 1)}, {"fault", "error-status"}, {"status", "genErr"}});
    const int aborted = WithAbort([this] { return Start(); });
    EXPECT_EQ(aborted, 0);
    // Aborting the start request itself: no LED read at all.
    sim_->ClearFaults();
    sim_->SetFault(
        {{"oid", PortOid(kControl, 0, 1)}, {"fault", "error-status"}, {"status", "genErr"}});
    Requests();
    EXPECT_EQ(WithAbort([this] { return Start(); }), 0);
    EXPECT_EQ(Count(Requests(), "get", PortOid(kLed, 0, 1)), 0);
}

TEST_F(Monitoring, StopWatchesTheLogForTheStopEvent) {
    struct Case {
        const char* name;
        json behaviour;
        bool seen;
    };
    const Case cases[] = {
        {"407 after 3 s", {{"stopEventDelay", 3}}, true},
        {"never logged: 100 passes", {{"stopEventDelay", -1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInstrument(OnePort(c.behaviour));
        sim_->AppendLog(1, 1, 5, {{"event", 604}});
        Requests();
        EXPECT_EQ(StopLog(), 1);
        const auto requests = Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].pdu, "set");
        EXPECT_EQ(requests[0].values[0]["value"], 2);
        const int infoReads = Count(requests, "get", PortOid(".3.13.2.1.2", 0, 1));
        if (c.seen) {
            // How many passes see no 407 depends on how soon the first comes;
            // what must hold is that the watch goes on until the event is
            // there. The last read follows the one that saw the new entry,
            // which the simulator handled after the stop's 3 s were over.
            EXPECT_GE((requests.back().time - requests[0].time) / kScale, 3 - 1e-6)
                << "the watch ended before the stop was logged";
            EXPECT_LT(infoReads, 100);
            EXPECT_EQ(requests.back().oids[0].rfind(kQvxBase + ".3.13.3.1.5.", 0), 0u)
                << "the watch ends on an event read";
        } else {
            EXPECT_EQ(infoReads, 100);
            ASSERT_GE(requests.size(), 5u);
            // With no new entry the cursor walks back, one entry per pass.
            EXPECT_EQ(requests[2].oids[0], kQvxBase + ".3.13.3.1.5.2.0.0.0.0.1.1.5");
            EXPECT_EQ(requests[4].oids[0], kQvxBase + ".3.13.3.1.5.2.0.0.0.0.1.1.4");
        }
        sim_.reset();
        QVX_CloseSession(instrument_.session);
        instrument_.session = 0;
    }
}

// An instrument that stops answering while the watch reads the log: the
// watch ends at the first read that finds no answer, instead of waiting
// out the reply time-out in each of its 100 passes without a word (more
// than eight minutes of a window that reads as running normally); the
// step after it shows the outage.
TEST_F(Monitoring, AnUnansweredReadEndsTheWatch) {
    struct Case {
        const char* name;
        std::string oid;
    };
    const Case cases[] = {
        {"the log's info row", PortOid(".3.13.2.1.2", 0, 1)},
        {"the newest entry's event", PortOid(".3.13.3.1.5", 0, 1) + ".5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInstrument(OnePort({{"stopEventDelay", -1}}));
        sim_->AppendLog(1, 1, 5, {{"event", 604}});
        sim_->SetFault({{"oid", c.oid}, {"fault", "no-answer"}});
        Requests();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(StopLog(), 1);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(took, 15.0) << "the watch waited out more than one reply time-out";
        EXPECT_EQ(Count(Requests(), "get", c.oid), 1) << "the watch read on after no answer";
        sim_.reset();
        QVX_CloseSession(instrument_.session);
        instrument_.session = 0;
    }
}

// The waits of a reconfiguration that poll the port (the LED after the
// start, the log after the stop, the signal after a retune) end as soon as
// the cycles of the measurement thread that waits are told to end, or the
// session ends, rather than running to their limits of 10 to 12 s: the end
// of the session must not wait for them. The run control alone does not end
// a wait outside the cycles (the table's apply of a row): it still says how
// the last cycles ended.
TEST_F(Monitoring, TheEndOfTheCyclesOrOfTheSessionCutsThePortWaitsShort) {
    using Wait = std::function<int(MeasureThreadContext*)>;
    const Wait start = [this](MeasureThreadContext* context) {
        return QVX_MonitorStart(instrument_, Entry(0, 1), Gui.pictures, 1, context);
    };
    const Wait stopLog = [this](MeasureThreadContext* context) {
        return QVX_CheckForMonitoringStopLog(instrument_, Entry(0, 1), Gui.pictures, 1, context);
    };
    const Wait settle = [this](MeasureThreadContext* context) {
        ConfigurationEntry entry = Entry(0, 1);
        entry.frequency = 474;
        EXPECT_EQ(QVX_SetDvbT2Configuration(instrument_, entry).code, 0);
        Qvx_WaitForRfSettle(instrument_, entry, ".3.2.1.6.1.19", 2, 12, context);
        return 1;  // the settling has no result
    };
    const json neverBack = {{"nanAfterRetune", {{"for", 1000}}}};
    struct WaitCase {
        const char* name;
        json scenario;
        Wait wait;
        int result;    // what the cut wait returns
        double limit;  // program seconds it would last
    };
    const WaitCase waits[] = {
        {"the LED never lit", OnePort({{"ledDelay", -1}}), start, 0, 10},
        {"the stop never logged", OnePort({{"stopEventDelay", -1}}), stopLog, 0, 10},
        {"the signal never back",
         {{"analyzers", {{{"ports", {{{"capability", {"DVBT2"}}, {"behaviour", neverBack}}}}}}}},
         settle,
         1,
         12},
    };
    struct Ending {
        const char* name;
        bool measurementThread;
        std::function<void()> end;
        std::function<void()> undo;
    };
    const Ending endings[] = {
        {"a measurement thread's cycles end", true, [] { SetMeasureRunControl(RUN_TERMINATE); },
         [] { SetMeasureRunControl(RUN_ACTIVE); }},
        {"the session ends, outside the cycles", false,
         [] {
             Measure.endingSession = 1;
             Measure.wake.Notify();
         },
         [] { Measure.endingSession = 0; }},
    };
    // A quarter of real time: the margins below (a second of real time and
    // more) stay whole on a loaded machine, where a request of the wait that
    // is under way when the end comes may take half a second.
    const double scale = ClockScale();
    SetClockScale(0.25);
    for (const WaitCase& w : waits) {
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(w.name) + ", " + e.name);
            StartInstrument(w.scenario);
            MeasureThreadContext context;
            context.pictures = Gui.pictures;
            const double began = ClockSeconds();
            std::thread ender([&e] {
                Sleep(1000);
                e.end();
            });
            const int result = w.wait(e.measurementThread ? &context : nullptr);
            const double waited = ClockSeconds() - began;
            ender.join();
            e.undo();
            EXPECT_EQ(result, w.result);
            EXPECT_GE(waited, 0.9);
            EXPECT_LT(waited, w.limit / 2) << "waited on after the end";
            sim_.reset();
            QVX_CloseSession(instrument_.session);
            instrument_.session = 0;
        }
    }
    SetClockScale(scale);
}

TEST_F(Monitoring, ConfigurationNameClearAndSyncLoss) {
    StartInstrument(OnePort({{"ledDelay", 0}}));
    ConfigurationEntry entry = Entry(0, 2);
    entry.monitorConfiguration = std::string(40, 'c');
    // The simulator knows only "Default": the write is refused, and the
    // request still shows what went out.
    EXPECT_EQ(WithAbort([&] {
                  return QVX_SetMonitorConfiguration(instrument_, entry, Gui.pictures, 1, nullptr);
              }),
              0);
    auto requests = Requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].oids[0], PortOid(".3.1.2.5.1.25", 0, 2));
    EXPECT_EQ(requests[0].values[0]["value"], std::string(40, 'c'));
    entry.monitorConfiguration = "Default";
    EXPECT_EQ(QVX_SetMonitorConfiguration(instrument_, entry, Gui.pictures, 1, nullptr), 1);
    EXPECT_EQ(QVX_ClearLog(instrument_, entry, Gui.pictures, 1, nullptr), 1);
    requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].oids[0], PortOid(".3.1.3.9.1.2", 0, 2));

    const ConfigurationEntry first = Entry(0, 2);
    sim_->SetBehaviour(1, 2, {{"tsSyncLoss", true}});
    EXPECT_EQ(QVX_CheckForTsSyncLoss(instrument_, first, Gui.pictures, 1, nullptr), 1);
    sim_->SetBehaviour(1, 2, {{"tsSyncLoss", false}});
    EXPECT_EQ(QVX_CheckForTsSyncLoss(instrument_, first, Gui.pictures, 1, nullptr), 0);
    sim_->SetFault({{"oid", PortOid(kLed, 0, 2)}, {"fault", "error-status"}, {"status", "genErr"}});
    EXPECT_EQ(WithAbort([&] {
                  return QVX_CheckForTsSyncLoss(instrument_, first, Gui.pictures, 1, nullptr);
              }),
              -1);

    // An index outside the list of monitoring configurations is refused.
    instrument_.monitorConfigurations = {{"Default", {}}};
    RfLimits limits;
    EXPECT_EQ(QVX_GetMonitorConfigurationLimits(instrument_, 0, limits), 1);
    EXPECT_EQ(QVX_GetMonitorConfigurationLimits(instrument_, 1, limits), 0);
    EXPECT_EQ(QVX_GetMonitorConfigurationLimits(instrument_, -1, limits), 0);
}

// With an external TS router the port is the one the router feeds; while
// the router record names none (-1) the operation fails, is shown, and
// sends nothing.
TEST_F(Monitoring, RouterFedPortInTheTsRouterEdition) {
    StartInstrument(OnePort({{"ledDelay", 0}}));
    Router.type = "Vikinx sublime";
    Router.analyzerIndex = 0;
    Router.portNumber = 2;
    const ConfigurationEntry entry = Entry(0, 1);
    EXPECT_EQ(QVX_ClearLog(instrument_, entry, Gui.pictures, 1, nullptr), 1);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const int port = EDITION == EDITION_TS_ROUTER ? 2 : 1;
    EXPECT_EQ(requests[0].oids[0], PortOid(".3.1.3.9.1.2", 0, port));

    Router.portNumber = -1;
    const int result =
        WithAbort([&] { return QVX_ClearLog(instrument_, entry, Gui.pictures, 1, nullptr); });
    if (EDITION == EDITION_TS_ROUTER) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(Requests().empty());
    } else {
        EXPECT_EQ(result, 1);
    }
}
