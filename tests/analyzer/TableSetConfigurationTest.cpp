// Applying one row of the table to the simulated instrument on the headless
// program, as the table's clicks start it: from the configuration table,
// from the measurement table while the cycles are paused, and from the
// active-period editor's table; the row's green and red pictures, the rows
// around it, a second click while a row is being applied, what the editions
// check before they apply, and an apply after cycles that the operator ran
// and ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "AnalyzerFixture.h"
#include "ApeControl.h"
#include "ApeEditor.h"
#include "ApeGraph.h"
#include "ButtonThreads.h"
#include "Clock.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "SnmpResponseTimerControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableSetConfiguration.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "Tools.h"
#include "UiDriver.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "VikinxSim.h"
#include "Waiting.h"
#include "gui.h"

using nlohmann::json;

namespace {

constexpr int kConfiguration = SET_CONFIGURATION_FROM_CONFIGURATION_TABLE;
constexpr int kMeasurement = SET_CONFIGURATION_FROM_MEASUREMENT_TABLE;

const char* InputMode() {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return "DVBT2";
        default:
            return "ASI";
    }
}

ConfigurationEntry Row(const std::string& alias, int port) {
    ConfigurationEntry entry;
    entry.alias = alias;
    entry.activePeriod = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
    entry.input = "A1 P" + std::to_string(port);
    entry.inputMode = InputMode();
    entry.monitorConfiguration = "Default";
    entry.ipMonitorConfiguration = "Default";
    entry.measurementTime = 60;
    entry.frequency = 474.0 + port;
    entry.dvbt2Bandwidth = "8 MHz";
    entry.dvbt2FrequencyOffset = "No offset";
    entry.dvbt2Preselector = "Off";
    entry.ipAddressText = "239.1.1.1";
    entry.ipPort = 1000 + port;
    entry.sourceAddressText = "10.0.0.1";
    return entry;
}

class ApplyRow : public AnalyzerTest {
  protected:
    void SetUp() override {
        AnalyzerTest::SetUp();
        const json capability = EDITION == EDITION_DVB_T2 ? json{"DVBT2"} : json{"ASI", "IP"};
        StartInstrument({{"analyzers",
                          {{{"ports",
                             {{{"capability", capability}},
                              {{"capability", capability}},
                              json::object(),
                              json::object()}},
                            {"ipPresets", {{{"row", 4}}, {{"row", 5}}, {{"row", 6}}}}}}}});
        // The instrument as detection leaves it.
        Qvx = instrument_;
        Qvx.session = 0;
        Qvx.analyzers[0].ownPresetRows = {4, 5, 6};
        for (AnalyzerPort& port : Qvx.analyzers[0].ports) {
            port.usable = 1;
            port.capability.fill(1);
        }
        Qvx.monitorConfigurations = {{"Default", {}}};
        // IP edition: every input transcoded through the second own preset.
        for (int p = 0; p < 4; ++p) {
            SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(0, p), std::string("2"));
        }
        Main.offlineMode = 0;
        Main.state = STATE_READY;
        Show({Row("bravo", 1), Row("other", 2), Row("alpha", 1)});
        Requests();
    }

    void TearDown() override {
        // A thread left in a retry by a failed test is given up.
        for (int tries = 0; tries < 50 && !Done(); ++tries) {
            Gui.abortRequested = 1;
            WaitUntil(Done, std::chrono::milliseconds(200));
        }
        EXPECT_TRUE(Done()) << "the apply thread still runs";
        TableClearUndoRedoSteps();
        Qvx = QvxInstrument{};
        AnalyzerTest::TearDown();
    }

    static void Show(ConfigurationList list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].row = static_cast<int>(i) + 1;
        }
        // New rows, so that their rings offer the instrument's inputs.
        SetConfigurationListToTable({}, 0);
        SetConfigurationListToTable(list, 0);
        TableAddUndoRedoStep(0);
        CheckTable();
    }

    static int Pending() {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        return Table.requestedRow;
    }
    static bool Done() { return Pending() == 0; }

    // Clicks and waits until the thread has ended.
    static void Apply(int row, int statusColumn) {
        ASSERT_EQ(TableStartSetConfiguration(row, statusColumn), 1);
        ASSERT_TRUE(WaitUntil(Done));
    }

    // The aliases the user texts were written with, and on which port.
    std::vector<std::string> Applied() {
        std::vector<std::string> applied;
        for (const QvxSimRequest& request : Requests()) {
            const std::string step = Steps({request})[0];
            if (step.rfind("user-texts", 0) == 0) {
                applied.push_back(request.values.back()["value"].get<std::string>() + " on " +
                                  step.substr(step.size() - 1));
            }
        }
        return applied;
    }

    // The input names written to the router-fed port (analyzer 1, port 1).
    std::vector<std::string> InputNamesWritten() {
        std::vector<std::string> names;
        for (const QvxSimRequest& request : Requests()) {
            if (request.pdu == "set" && request.oids[0] == PortOid(".3.1.2.5.1.5", 0, 1)) {
                names.push_back(request.values[0]["value"]);
            }
        }
        return names;
    }

    static int TableMode() {
        int mode = -1;
        GetCtrlAttribute(Table.panel, Table.control, CtrlAttr::CtrlMode, mode);
        return mode;
    }

    static int Dimmed(int control) {
        int dimmed = -1;
        GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
        return dimmed;
    }
};

}  // namespace

TEST_F(ApplyRow, FromTheConfigurationTableTheRowTurnsGreen) {
    const std::string checked = StatusText();
    ASSERT_EQ(checked.rfind(">>> ", 0), 0u);
    const int runDimmed = Dimmed(PICTUREBUTTON_RUN);
    Apply(2, kConfiguration);
    const std::vector<QvxSimRequest> requests = sim_->RequestLog();
    EXPECT_EQ(Applied(), std::vector<std::string>{"other on 2"});
    EXPECT_EQ(CellPicture(2, 2), Gui.pictures.configureGreenPicture);
    EXPECT_EQ(CellPicture(2, 1), Gui.pictures.configurePicture);
    EXPECT_EQ(CellPicture(2, 3), Gui.pictures.configurePicture);
    EXPECT_EQ(StatusText(), checked) << "the table is checked again";
    EXPECT_EQ(TableMode(), MODE_HOT);
    EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), runDimmed);

    // What each edition does to the port before it applies the entry.
    std::vector<std::string> steps = Steps(requests);
    ASSERT_FALSE(steps.empty());
    switch (EDITION) {
        case EDITION_DVB_T2:
            EXPECT_EQ(steps.front(), "type?:2") << "the port type is checked first";
            break;
        case EDITION_IP:
            // The IP input found among the analyzer's ports, then the
            // transcoding preset that the port's ring names.
            EXPECT_EQ(steps.front(), "type?:1");
            EXPECT_NE(std::find(steps.begin(), steps.end(), "parameters:5"), steps.end());
            break;
        case EDITION_TS_ROUTER:
            // "Intern": the other port is switched off, the entry's port
            // gets its type, no check before; the active input stays.
            EXPECT_EQ(std::find(steps.begin(), steps.end(), "type?:2"), steps.end());
            EXPECT_NE(std::find(steps.begin(), steps.end(), "type=:2"), steps.end());
            EXPECT_EQ(Router.analyzerIndex, -1);
            break;
        default:
            break;
    }
}

TEST_F(ApplyRow, ASecondClickWhileARowIsAppliedStartsNothingAndAnAbortTurnsItRed) {
    const int runDimmed = Dimmed(PICTUREBUTTON_RUN);
    sim_->SetFault(
        {{"oid", PortOid(".3.1.3.9.1.1", 0, 2)}, {"fault", "error-status"}, {"status", "genErr"}});
    ASSERT_EQ(TableStartSetConfiguration(2, kConfiguration), 1);
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    // While the row is applied: the other rows white, the row itself warns,
    // the table takes no input and the buttons are dimmed.
    EXPECT_EQ(CellPicture(2, 1), Gui.pictures.whitePicture);
    EXPECT_EQ(CellPicture(2, 3), Gui.pictures.whitePicture);
    // (between two tries the row shows the configure picture for a moment)
    EXPECT_TRUE(WaitUntil([] { return CellPicture(2, 2) == Gui.pictures.warningPicture; }));
    EXPECT_EQ(TableMode(), MODE_INDICATOR);
    EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), 1);
    EXPECT_EQ(TableStartSetConfiguration(2, kConfiguration), 0);
    EXPECT_EQ(TableStartSetConfiguration(1, kConfiguration), 0);
    EXPECT_EQ(TableStartSetConfiguration(3, kMeasurement), 0);
    EXPECT_EQ(Pending(), 2);

    Gui.abortRequested = 1;
    ASSERT_TRUE(WaitUntil(Done));
    EXPECT_EQ(CellPicture(2, 2), Gui.pictures.configureRedPicture);
    EXPECT_EQ(CellPicture(2, 1), Gui.pictures.configurePicture);
    EXPECT_EQ(CellPicture(2, 3), Gui.pictures.configurePicture);
    EXPECT_EQ(TableMode(), MODE_HOT);
    EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), runDimmed);
    EXPECT_TRUE(Applied().empty());

    // The next click applies again.
    sim_->ClearFaults();
    Apply(2, kConfiguration);
    EXPECT_EQ(CellPicture(2, 2), Gui.pictures.configureGreenPicture);
}

TEST_F(ApplyRow, ASessionThatCannotBeOpenedIsAbortedWithoutARequest) {
    Qvx.community = "";
    ASSERT_EQ(TableStartSetConfiguration(1, kConfiguration), 1);
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    Gui.abortRequested = 1;
    ASSERT_TRUE(WaitUntil(Done));
    EXPECT_EQ(CellPicture(2, 1), Gui.pictures.configureRedPicture);
    EXPECT_TRUE(Requests().empty());
    const std::vector<std::string> shown = ShownErrors();
    ASSERT_GE(shown.size(), 1u);
    for (const std::string& text : shown) {
        EXPECT_EQ(text.rfind(">>> Couldn't execute (New SNMP session).\n", 0), 0u) << text;
    }
}

TEST_F(ApplyRow, FromTheMeasurementTableOnlyTheRowsOwnCellChanges) {
    if (EDITION != EDITION_DVB_T2) {
        GTEST_SKIP() << "the same in every edition";
    }
    ChangeToMeasurementTable();
    Main.state = STATE_PAUSED;
    const int first = CellPicture(1, 1);
    const int second = CellPicture(1, 2);
    const std::string status = StatusText();
    Apply(3, kMeasurement);
    EXPECT_EQ(Applied(), std::vector<std::string>{"alpha on 1"});
    EXPECT_EQ(CellPicture(1, 3), Gui.pictures.configureGreenPicture);
    EXPECT_EQ(CellPicture(1, 1), first);
    EXPECT_EQ(CellPicture(1, 2), second);

    // With the Abort button in the status bar the click is refused.
    ScriptedResponder responder;
    responder.Accept();
    SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 1);
    EXPECT_EQ(TableStartSetConfiguration(1, kMeasurement), 0);
    SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 0);
    const auto asked = responder.AskedPopups();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text,
              "Setting a configuration is only possible when there is no abort button in the "
              "status bar.");
    EXPECT_EQ(asked[0].request.caption, "Set configuration");
    EXPECT_EQ(Pending(), 0);
    EXPECT_TRUE(Requests().empty());
}

// The editor's table holds one input's entries sorted by alias: its row
// numbers are not those of the whole configuration.
TEST_F(ApplyRow, FromTheEditorTheEntryOfTheClickedRowIsApplied) {
    if (EDITION != EDITION_DVB_T2) {
        GTEST_SKIP() << "the same in every edition with an Input filter";
    }
    Ape.selectedRow = 1;
    StartApe();
    SetApeRow();
    WaitForApeDraw();
    ASSERT_EQ(Table.panel, Gui.apePanel);
    ASSERT_EQ(Table.rows, 2);
    struct Case {
        int row;
        const char* applied;
    };
    for (const Case c : {Case{1, "alpha on 1"}, Case{2, "bravo on 1"}}) {
        SCOPED_TRACE(c.applied);
        Apply(c.row, kConfiguration);
        EXPECT_EQ(Applied(), std::vector<std::string>{c.applied});
        EXPECT_EQ(CellPicture(2, c.row), Gui.pictures.configureGreenPicture);
        EXPECT_EQ(CellPicture(2, 3 - c.row), Gui.pictures.configurePicture);
    }
    WaitForApeDraw();
}

TEST_F(ApplyRow, WithoutATranscodingPortOnlyAMessageIsShown) {
    if (EDITION != EDITION_IP) {
        GTEST_SKIP() << "IP edition only";
    }
    SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(0, 1), std::string("X"));
    const int before = CellPicture(2, 2);
    ScriptedResponder responder;
    responder.Accept();
    Apply(2, kConfiguration);
    const auto asked = responder.AskedPopups();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.text,
              "Setting an ip configuration requires previous IP->ASI transcoding setup.");
    EXPECT_EQ(asked[0].request.caption, "Set configuration");
    EXPECT_EQ(CellPicture(2, 2), before);
    EXPECT_TRUE(Requests().empty());
}

// With an external router a refused input name moves the entry to the next
// prefix, and the configuration keeps it for the next apply.
TEST_F(ApplyRow, ARefusedInputNameIsKeptInTheConfiguration) {
    if (EDITION != EDITION_TS_ROUTER) {
        GTEST_SKIP() << "TS Router edition only";
    }
    VikinxSim router("normal", 16, 16);
    Router.type = ROUTER_TYPE_VIKINX;
    Router.address = router.Address();
    Router.inputCount = 16;
    Router.analyzerIndex = 0;
    Router.portNumber = 1;
    ConfigurationEntry entry = Row("bravo", 1);
    entry.input = "Router input 005";
    Show({entry});
    ASSERT_EQ(TableGetLastUndoRedoStep()->at(0).port, 5);
    sim_->SetBehaviour(1, 1, {{"refuseInputName", 1}});
    Requests();

    Apply(1, kConfiguration);
    EXPECT_EQ(InputNamesWritten(), (std::vector<std::string>{"bravo", "!bravo"}));
    EXPECT_EQ(TableGetLastUndoRedoStep()->at(0).userTextVariant, 1);
    EXPECT_EQ(router.Log().back(), "switch 4 0");
    Apply(1, kConfiguration);
    EXPECT_EQ(InputNamesWritten(), std::vector<std::string>{"!bravo"});
    EXPECT_EQ(CellPicture(2, 1), Gui.pictures.configureGreenPicture);
}

// The same from the editor's table, whose own list keeps the prefix it was
// opened with: the written-back prefix does not hide the entry from the next
// click on its row.
TEST_F(ApplyRow, FromTheEditorARefusedInputNameDoesNotLoseTheEntry) {
    if (EDITION != EDITION_TS_ROUTER) {
        GTEST_SKIP() << "TS Router edition only";
    }
    VikinxSim router("normal", 16, 16);
    Router.type = ROUTER_TYPE_VIKINX;
    Router.address = router.Address();
    Router.inputCount = 16;
    Router.analyzerIndex = 0;
    Router.portNumber = 1;
    // The editor sorts by Input: "bravo" is its second row, the whole
    // configuration's first.
    ConfigurationEntry bravo = Row("bravo", 1);
    bravo.input = "Router input 005";
    ConfigurationEntry alpha = Row("alpha", 1);
    alpha.input = "Router input 003";
    Show({bravo, alpha});
    Ape.selectedRow = 1;
    StartApe();
    SetApeRow();
    WaitForApeDraw();
    ASSERT_EQ(Table.panel, Gui.apePanel);
    ASSERT_EQ(Table.rows, 2);
    sim_->SetBehaviour(1, 1, {{"refuseInputName", 1}});
    Requests();

    Apply(2, kConfiguration);
    EXPECT_EQ(InputNamesWritten(), (std::vector<std::string>{"bravo", "!bravo"}));
    ASSERT_EQ(TableGetLastUndoRedoStep()->at(0).userTextVariant, 1);
    Apply(2, kConfiguration);
    EXPECT_EQ(InputNamesWritten(), std::vector<std::string>{"!bravo"});
    EXPECT_EQ(CellPicture(2, 2), Gui.pictures.configureGreenPicture);
    EXPECT_EQ(router.Log().back(), "switch 4 0");
    WaitForApeDraw();
}

namespace {

constexpr double kScale = 0.01;  // ORVANE_TIME_SCALE of this test

// What one apply sent the instrument: its steps (a wait's run of polls
// counted once), every SET with its values, and the program seconds of the
// settling before the user texts (the wait on the signal, or the pause).
struct AppliedRequests {
    std::vector<std::string> steps;
    std::vector<std::string> sets;
    double settling = 0;
};

// The cycles are run and ended by the operator's buttons, and leave the run
// control they ended with behind them until the next run.
class ApplyRowAfterCycles : public ApplyRow {
  protected:
    void SetUp() override {
        // The cycles record their recovery and registry state in folders of
        // the test's own.
        setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
        ApplyRow::SetUp();
        Io.measurementFolder.Set(results_.path());
        // One entry: the cycles leave its port as the reference apply finds
        // it, so that the TS Router edition's "Intern" switches off no other.
        Show({Row("other", 2)});
        Requests();
    }

    void TearDown() override {
        if (Measure.threadCount != 0 || Measure.startRunning != 0) {
            StopMeasurement();
        }
        // A minute of real time, however fast the program's clock runs.
        const int minute = static_cast<int>(60000 / ClockScale());
        EXPECT_EQ(WaitForButtonThreads(minute), 1);
        EXPECT_EQ(WaitForMeasureThreadsEnded(minute), 1);
        EXPECT_TRUE(WaitFor([] { return SnmpResponseTimerThreads() == 0; }));
        ApplyRow::TearDown();
        unsetenv("ORVANE_REGISTRY");
    }

    void Click(int control) {
        Press(Gui.mainPanel, control);
        DispatchPending();
    }

    // Run, until the cycles have applied the entry and started its
    // monitoring.
    void RunCycles() {
        Click(PICTUREBUTTON_RUN);
        ASSERT_TRUE(WaitFor([this] {
            if (Main.state != STATE_RUNNING || Measure.startRunning != 0) {
                return false;
            }
            const std::vector<std::string> steps = Steps(sim_->RequestLog());
            return std::find(steps.begin(), steps.end(), "start:2") != steps.end();
        }));
    }

    // "Configuration": the cycles end, the configuration table is back.
    void EndWithConfiguration() {
        Click(PICTUREBUTTON_TABLE);
        ASSERT_TRUE(WaitFor([] {
            return Main.state == STATE_READY && ButtonThreadsRunning() == 0 &&
                   Measure.threadCount == 0 && Measure.teardownRunning == 0;
        }));
        ASSERT_EQ(Measure.runControl, RUN_TERMINATE) << "what the ended cycles leave behind";
    }

    AppliedRequests ApplyAndRecord(int row, int statusColumn) {
        Requests();
        Apply(row, statusColumn);
        AppliedRequests applied;
        const std::vector<QvxSimRequest> requests = Requests();
        applied.steps = Steps(requests);
        std::size_t texts = requests.size();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const QvxSimRequest& request = requests[i];
            if (request.pdu == "set") {
                applied.sets.push_back(request.oids[0] + " " + request.values.dump());
            }
            if (texts == requests.size() && Steps({request})[0].rfind("user-texts", 0) == 0) {
                texts = i;
            }
        }
        if (texts < requests.size() && texts > 0) {
            std::size_t before = texts - 1;
            while (before > 0 && Steps({requests[before]})[0].rfind("settle", 0) == 0) {
                --before;
            }
            applied.settling = (requests[texts].time - requests[before].time) / kScale;
        }
        return applied;
    }

    void ExpectAsBeforeAnyRun(const AppliedRequests& reference, int statusColumn) {
        const AppliedRequests applied = ApplyAndRecord(1, statusColumn);
        EXPECT_EQ(CellPicture(statusColumn, 1), Gui.pictures.configureGreenPicture);
        EXPECT_EQ(applied.steps, reference.steps);
        EXPECT_EQ(applied.sets, reference.sets);
        // The settling runs in full: the DVB-T2 wait until its loss limit
        // (the signal never goes), elsewhere the pause of 3 s. Only a lower
        // bound: a busy machine lengthens the requests around it.
        const double settling = EDITION == EDITION_DVB_T2 ? 10 : 3;
        EXPECT_GE(applied.settling, settling * 0.98);
    }

    TempFolder registry_;
    TempFolder results_;
};

}  // namespace

// The ended cycles leave their run control told to end until the next run:
// it is theirs, and the waits of an apply outside them (the stop's log, the
// settling, the LED) take their full length as before any run.
TEST_F(ApplyRowAfterCycles, AfterTheCyclesEndTheApplyWaitsAsBeforeAnyRun) {
    // The first apply sets up what stays (the IP edition's transcoding
    // port); the second is what every later one sends.
    Apply(1, kConfiguration);
    const AppliedRequests reference = ApplyAndRecord(1, kConfiguration);
    ASSERT_EQ(CellPicture(2, 1), Gui.pictures.configureGreenPicture);
    ASSERT_FALSE(reference.steps.empty());

    ScriptedResponder responder;
    {
        SCOPED_TRACE("run, then \"Configuration\" answered Yes");
        RunCycles();
        responder.Accept();
        EndWithConfiguration();
        ASSERT_EQ(responder.AskedPopups().size(), 1u);
        ExpectAsBeforeAnyRun(reference, kConfiguration);
    }
    {
        SCOPED_TRACE("run, stop, then from the measurement table");
        RunCycles();
        Click(PICTUREBUTTON_RUN);
        ASSERT_TRUE(WaitFor([] {
            return Main.state == STATE_STOPPED && ButtonThreadsRunning() == 0 &&
                   Gui.busyTsv.Get() == 0;
        }));
        ExpectAsBeforeAnyRun(reference, kMeasurement);
    }
    {
        SCOPED_TRACE("stopped, then \"Configuration\", which asks nothing");
        EndWithConfiguration();
        ExpectAsBeforeAnyRun(reference, kConfiguration);
    }
    EXPECT_EQ(responder.AskedPopups().size(), 1u);
    EXPECT_EQ(responder.Unexpected(), 0u);
}
