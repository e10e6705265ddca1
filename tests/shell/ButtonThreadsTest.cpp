// The run-control buttons on the headless program: pause, continue, stop,
// restart, abort and quit against running cycles of the simulated
// instrument, with the looks they leave; the auto-resume countdown; the
// user rights of every command as one table of cases; two quick clicks on
// Run.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ButtonThreads.h"
#include "Clock.h"
#include "EngineFixture.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "QvxHostSwControl.h"
#include "RecoverRecord.h"
#include "Registry.h"
#include "RouterControl.h"
#include "SnmpResponseTimerControl.h"
#include "TablePanel.h"
#include "TempFolder.h"
#include "Threads.h"
#include "UiDriver.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// The key below which the user rights test writes its values, and which it deletes at its end.
const std::string kPlatform = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";

// Guards recoverStatuses, which the hook may fill from a program thread while the test reads it.
std::mutex recoverMutex;
std::vector<int> recoverStatuses;

// Installed as a hook in SetUp and taken out in TearDown; it keeps the statuses in the order in
// which they arrive.
void RecordRecoverStatus(int status) {
    std::lock_guard<std::mutex> guard(recoverMutex);
    recoverStatuses.push_back(status);
}

// Gives -1 as long as nothing has been recorded since SetUp cleared the list.
int LastRecoverStatus() {
    std::lock_guard<std::mutex> guard(recoverMutex);
    return recoverStatuses.empty() ? -1 : recoverStatuses.back();
}

std::atomic<int> measureThreadsStarted{0};

// Takes the place of the program's thread starter in the test of two quick clicks. It counts
// before it starts the thread, so a running thread is already in the count.
int CountingStarter(std::function<void()> fn) {
    ++measureThreadsStarted;
    return StartDetachedThread(std::move(fn));
}

// The start value -1 differs from the 0 and 1 that the tests expect of on/off attributes.
int Attr(int control, CtrlAttr attribute) {
    int value = -1;
    GetCtrlAttribute(Gui.mainPanel, control, attribute, value);
    return value;
}

std::string Label(int control) {
    std::string label;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::LabelText, label);
    return label;
}

int Image(int control) {
    int bitmap = 0;
    GetCtrlBitmap(Gui.mainPanel, control, bitmap);
    return bitmap;
}

double Slide() {
    double value = -1;
    GetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, value);
    return value;
}

// The callback has run when this returns, but a button thread it started may still be working.
// Tests of such commands therefore wait for a state before they check the looks.
void Click(int control) {
    Press(Gui.mainPanel, control);
    DispatchPending();
}

// A frequency that the simulated instrument accepts.
ConfigurationEntry Tuned(ConfigurationEntry entry) {
    entry.frequency = 474;
    return entry;
}

// The quit button is hidden (the window's close box commits it): its
// callback is reached as that commit reaches it.
void Quit() {
    onQuit(Gui.mainPanel, COMMANDBUTTON_QUIT, EVENT_COMMIT, nullptr, 0, 0);
}

// Calls the timer's callback directly, so a countdown of an hour takes 121 calls and no real
// waiting.
void Tick() {
    onResumeTimer(Gui.mainPanel, TIMER_RESUME, EVENT_TIMER_TICK, nullptr, 0, 0);
}

// Adds to the engine fixture a registry folder of its own, a record of the recovery statuses and a
// clean end for button threads and timers. Tests that need running cycles call RunCycles first;
// the others set the program state themselves.
class ButtonThreads : public EngineTest {
  protected:
    void SetUp() override {
        // Set before the base fixture starts, so that whatever reads the registry during the start
        // already finds this test's folder.
        setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
        EngineTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(recoverMutex);
            recoverStatuses.clear();
        }
        MeasureHooks.setRecoverAfterRebootStatus = RecordRecoverStatus;
        measureThreadsStarted = 0;
    }
    void TearDown() override {
        // A minute of real time, however fast the program's clock runs.
        EXPECT_EQ(WaitForButtonThreads(static_cast<int>(60000 / ClockScale())), 1);
        // A test may leave either timer enabled, for instance after an accepted quit. Both are
        // stopped before the base fixture tears down.
        SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 0);
        SetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, 0);
        MeasureHooks.setRecoverAfterRebootStatus = nullptr;
        EngineTest::TearDown();
        unsetenv("ORVANE_REGISTRY");
    }

    // Cycles of two entries (two ports: two threads), started by the run
    // button.
    void RunCycles() {
        StartInstrument(1, 2);
        SetConfiguration({Tuned(Entry(0, 1, "north")), Tuned(Entry(0, 2, "south"))});
        SetGuiAsMainState();
        Click(PICTUREBUTTON_RUN);
        WaitFor([] { return false; }, 2000);
        // The running state alone is not enough: the start must also have finished, both
        // measurement threads must be counted and a first measurement must have been read. Tests
        // that press a button next then meet cycles in full work.
        ASSERT_TRUE(WaitFor([this] {
            return Main.state == STATE_RUNNING && Measure.startRunning == 0 &&
                   Measure.threadCount == 2 && MeasurementReads() > 0;
        }));
        // From here on the popups of the commands alone.
        responder_.reset();
        // The old responder is destroyed first, so the two never exist at once. The list of asked
        // popups starts empty, and the tests can count from index 0.
        responder_ = std::make_unique<ScriptedResponder>();
    }

    // Measurements go on after this point.
    void ExpectMeasuring() {
        // Compares with the present count and not with zero, as the cycles have already read
        // measurements by now.
        const int before = MeasurementReads();
        EXPECT_TRUE(WaitFor([&] { return MeasurementReads() > before; }));
    }

    TempFolder registry_;
};

TEST_F(ButtonThreads, PauseShowsThePausedLookAndArmsTheCountdownContinueRunsOn) {
    RunCycles();
    Click(PICTUREBUTTON_PAUSE);
    // Waits for busyTsv as well as the state, so that the pause command has finished before its
    // looks are checked.
    ASSERT_TRUE(WaitFor([] { return Main.state == STATE_PAUSED && Gui.busyTsv.Get() == 0; }));
    EXPECT_EQ(Measure.activeThreadCount, 0);
    // While paused, the run button keeps its stop look but is dimmed: only continuing and the way
    // back to the table are open.
    EXPECT_EQ(Label(PICTUREBUTTON_RUN), "Stop cycles");
    EXPECT_EQ(Image(PICTUREBUTTON_RUN), Gui.pictures.stopPicture);
    EXPECT_EQ(Attr(PICTUREBUTTON_RUN, CtrlAttr::Dimmed), 1);
    EXPECT_EQ(Label(PICTUREBUTTON_PAUSE), "Continue cycles");
    EXPECT_EQ(Image(PICTUREBUTTON_PAUSE), Gui.pictures.continuePicture);
    EXPECT_EQ(Attr(PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Attr(PICTUREBUTTON_TABLE, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Attr(RING_RESUME, CtrlAttr::Dimmed), 1);
    EXPECT_EQ(Attr(TEXT_WAIT_THREAD_STOP, CtrlAttr::Visible), 0);
    EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 1);
    EXPECT_EQ(LastRecoverStatus(), RECOVER_STATUS_PAUSED);

    Click(PICTUREBUTTON_PAUSE);
    // Unlike the pause, continuing is expected to have taken effect when Click returns, so nothing
    // is waited for here.
    EXPECT_EQ(Main.state, STATE_RUNNING);
    EXPECT_EQ(Measure.runControl, RUN_ACTIVE);
    EXPECT_EQ(Label(PICTUREBUTTON_PAUSE), "Pause cycles");
    EXPECT_EQ(Image(PICTUREBUTTON_PAUSE), Gui.pictures.pausePicture);
    for (const int control : {PICTUREBUTTON_RUN, PICTUREBUTTON_PAUSE, RING_RESUME}) {
        EXPECT_EQ(Attr(control, CtrlAttr::Dimmed), 0) << control;
    }
    EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 0);
    EXPECT_EQ(Slide(), 0.0);
    EXPECT_EQ(LastRecoverStatus(), RECOVER_STATUS_RUNNING);
    ExpectMeasuring();
}

TEST_F(ButtonThreads, StopRecordsTheRecoveryAsPausedAndRestartRunsFromTheFirstEntry) {
    RunCycles();
    Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(WaitFor([] { return Main.state == STATE_STOPPED && Gui.busyTsv.Get() == 0; }));
    // The stopped look is the reverse of the paused one: the run button is open and offers the
    // restart, while the pause button is dimmed with its normal label.
    EXPECT_EQ(Label(PICTUREBUTTON_RUN), "Restart cycles");
    EXPECT_EQ(Image(PICTUREBUTTON_RUN), Gui.pictures.tableOkPicture);
    EXPECT_EQ(Attr(PICTUREBUTTON_RUN, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Label(PICTUREBUTTON_PAUSE), "Pause cycles");
    EXPECT_EQ(Attr(PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed), 1);
    EXPECT_EQ(Attr(PICTUREBUTTON_TABLE, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Attr(RING_RESUME, CtrlAttr::Dimmed), 1);
    // The stop does not arm the countdown.
    EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 0);
    // A restart after a reboot must not run cycles that the operator stopped.
    EXPECT_EQ(LastRecoverStatus(), RECOVER_STATUS_PAUSED);

    // The same button stops running cycles and restarts stopped ones; the program state decides
    // which.
    Click(PICTUREBUTTON_RUN);
    EXPECT_EQ(Main.state, STATE_RUNNING);
    EXPECT_EQ(Label(PICTUREBUTTON_RUN), "Stop cycles");
    EXPECT_EQ(Image(PICTUREBUTTON_RUN), Gui.pictures.stopPicture);
    EXPECT_EQ(LastRecoverStatus(), RECOVER_STATUS_RUNNING);
    ExpectMeasuring();
}

TEST_F(ButtonThreads, TheConfigurationButtonAsksThenEndsTheCyclesIntoReady) {
    RunCycles();
    // The answer is queued before the click, because the question is asked and answered while
    // Click dispatches the callback. That is also why the popup can be counted without a wait.
    responder_->Decline();
    Click(PICTUREBUTTON_TABLE);
    ASSERT_EQ(responder_->AskedPopups().size(), 1u);
    EXPECT_EQ(responder_->AskedPopups()[0].request.text, "This will end the cycles. Are you sure?");
    EXPECT_EQ(responder_->AskedPopups()[0].request.caption, "Return to configuration table");
    EXPECT_EQ(Main.state, STATE_RUNNING);

    responder_->Accept();
    Click(PICTUREBUTTON_TABLE);
    // The cycles are ended by a button thread, so its end is awaited before the state, the thread
    // count and the status line are checked.
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Measure.threadCount, 0);
    EXPECT_EQ(StatusText(), ">>> Ready for cycles...");
    EXPECT_EQ(StatusColour(), MakeColor(220, 255, 220));
    EXPECT_EQ(Attr(PICTUREBUTTON_RUN, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Gui.busyTsv.Get(), 0);
    // The status is off here and not paused as after a stop: the cycles have been given up, so
    // none are left to recover.
    EXPECT_EQ(LastRecoverStatus(), RECOVER_STATUS_OFF);
}

TEST_F(ButtonThreads, QuitAnsweredNoKeepsTheCyclesAndYesEndsThemAndTheEventLoop) {
    RunCycles();
    responder_->Decline();
    Quit();
    // The quit asks its question from a button thread, not from within the callback, so the popup
    // has to be waited for.
    ASSERT_TRUE(responder_->WaitForAsked(1));
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    EXPECT_EQ(responder_->AskedPopups()[0].request.caption, "Quit program");
    EXPECT_EQ(Main.state, STATE_RUNNING);
    EXPECT_EQ(Gui.busyTsv.Get(), 0);
    ExpectMeasuring();

    // Two answers for the next quit, in the order of its questions: yes to ending the cycles, then
    // no to saving the settings.
    responder_->Accept();
    responder_->Decline();
    Io.wantToSave = 1;
    Quit();
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    EXPECT_EQ(Measure.threadCount, 0);
    EXPECT_EQ(Main.state, STATE_READY);
    // Now ready with unsaved settings: the question comes.
    ASSERT_EQ(responder_->AskedPopups().size(), 3u);
    // Index 2 is the save question; indexes 0 and 1 are the two quit questions, the first answered
    // with no and the second with yes.
    EXPECT_EQ(responder_->AskedPopups()[2].request.text, "Do you want to save your settings?");
    // The quit button is refused while the quit runs on.
    EXPECT_EQ(Gui.busyTsv.Get(), 1);
    // With busyTsv still at 1 this second quit must start no thread.
    Quit();
    EXPECT_EQ(ButtonThreadsRunning(), 0);
    // TIMER_QUIT ends the event loop on its first tick.
    EXPECT_EQ(Attr(TIMER_QUIT, CtrlAttr::Enabled), 1);
    // Returns only because the quit timer's tick ends the loop; the timer must then be off again.
    RunUserInterface();
    EXPECT_EQ(Attr(TIMER_QUIT, CtrlAttr::Enabled), 0);
    // An accepted quit leaves the busy flag set, as the program is meant to end. The test goes on,
    // so it puts this global state back by hand.
    Gui.busyTsv.Set(0);
    Io.wantToSave = 0;
}

TEST_F(ButtonThreads, QuitWhileConfiguringAsksOnlyForUnsavedChangesAndWaitsForAnOpenSettingsFile) {
    // Nothing unsaved: a table with errors ends without a question.
    Io.wantToSave = 0;
    // The state is set directly and no cycles run, so the quit has only unsaved changes to ask
    // about.
    Main.state = STATE_CONFIGURING;
    Quit();
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    EXPECT_TRUE(responder_->AskedPopups().empty());
    EXPECT_EQ(Attr(TIMER_QUIT, CtrlAttr::Enabled), 1);
    // An accepted quit has armed this timer. It must be off again before the next part, or the
    // check there would pass on the old value.
    SetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, 0);

    // Unsaved changes in a table with errors are offered for saving as they
    // stand; No ends without saving.
    Gui.busyTsv.Set(0);
    Io.wantToSave = 1;
    responder_->Decline();
    Quit();
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    ASSERT_EQ(responder_->AskedPopups().size(), 1u);
    EXPECT_EQ(responder_->AskedPopups()[0].request.text, "Do you want to save your settings?");
    EXPECT_EQ(Attr(TIMER_QUIT, CtrlAttr::Enabled), 1);
    SetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, 0);

    // A load or save holds the settings file: the quit waits for its end.
    Gui.busyTsv.Set(0);
    Main.state = STATE_READY;
    // In this test 7 stands for an open settings file and -1 for none.
    Io.settingsFileHandle = 7;
    responder_->Decline();
    Quit();
    // The count covers all popups since SetUp, and one was asked in the part before, so 2 means
    // one new question. None may come while the file is held, and the thread must still be
    // waiting.
    EXPECT_FALSE(responder_->WaitForAsked(2, 200));
    EXPECT_EQ(ButtonThreadsRunning(), 1);
    Io.settingsFileHandle = -1;
    EXPECT_TRUE(responder_->WaitForAsked(2));
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    ASSERT_EQ(responder_->AskedPopups().size(), 2u);
    EXPECT_EQ(responder_->AskedPopups()[1].request.text, "Do you want to save your settings?");
    Gui.busyTsv.Set(0);
    Io.wantToSave = 0;
}

TEST_F(ButtonThreads, TheCountdownResumesOnTheTickAfterTheSlideIsFull) {
    // No cycles: the resume thread finds nothing to resume and ends.
    struct Case {
        int minutes;
        // A tick stands for half a minute, so this is twice the minutes: 10 minutes take 20 ticks
        // of 5 percent each.
        int ticksToFull;
    };
    for (const Case c : {Case{10, 20}, Case{30, 60}, Case{60, 120}}) {
        SCOPED_TRACE(c.minutes);
        SetCtrlVal(Gui.mainPanel, RING_RESUME, c.minutes);
        SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 0.0);
        SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 1);
        for (int tick = 1; tick <= c.ticksToFull; ++tick) {
            Tick();
            // Compared with a tolerance, since a step such as 100 / 60 has no exact binary value
            // and the slide may gather rounding errors. The timer must stay on even at the tick
            // that fills the slide.
            ASSERT_NEAR(Slide(), 100.0 * tick / c.ticksToFull, 1e-9) << tick;
            ASSERT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 1) << tick;
        }
        // One tick more than fills the slide, the 21st for 10 minutes, triggers the resume,
        // empties the slide and stops the timer.
        Tick();
        EXPECT_EQ(Slide(), 0.0);
        EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 0);
    }
    // "Off": the first tick empties the slide and stops the countdown.
    SetCtrlVal(Gui.mainPanel, RING_RESUME, -1);
    // Starts from 40 so that the check for 0 proves that the tick emptied the slide.
    SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 40.0);
    SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 1);
    Tick();
    EXPECT_EQ(Slide(), 0.0);
    EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 0);
}

TEST_F(ButtonThreads, AutoResumeContinuesPausedCycles) {
    RunCycles();
    SetCtrlVal(Gui.mainPanel, RING_RESUME, 10);
    Click(PICTUREBUTTON_PAUSE);
    ASSERT_TRUE(WaitFor([] { return Main.state == STATE_PAUSED && Gui.busyTsv.Get() == 0; }));
    // Puts the slide at its end, so one tick triggers the resume. The ring was set to 10 before,
    // as with "Off" the tick would only stop the countdown.
    SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 100.0);
    Tick();
    ASSERT_TRUE(WaitFor([] { return Main.state == STATE_RUNNING && ButtonThreadsRunning() == 0; }));
    EXPECT_EQ(Label(PICTUREBUTTON_PAUSE), "Pause cycles");
    EXPECT_EQ(Attr(PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed), 0);
    ExpectMeasuring();
}

TEST_F(ButtonThreads, AnAbortedCountdownStartsOverOnlyWhileTheCyclesWait) {
    RunCycles();
    SetCtrlVal(Gui.mainPanel, RING_RESUME, 10);
    Click(PICTUREBUTTON_PAUSE);
    ASSERT_TRUE(WaitFor([] { return Main.state == STATE_PAUSED && Gui.busyTsv.Get() == 0; }));

    // The operator aborts the countdown: it starts over.
    SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 100.0);
    Tick();
    // The Abort button showing means that the resume thread is in its own final countdown, the
    // stretch in which it can still be called off.
    ASSERT_TRUE(WaitFor([] { return AbortVisible() == 1; }));
    Click(BUTTON_SNMP_ERROR);
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    // The cycles stay paused, the timer is armed again, and the pause button is open so that the
    // operator can continue by hand.
    EXPECT_EQ(Main.state, STATE_PAUSED);
    EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 1);
    EXPECT_EQ(Attr(PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed), 0);

    // The cycles are ended during the countdown: nothing is re-armed.
    SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 100.0);
    Tick();
    ASSERT_TRUE(WaitFor([] { return AbortVisible() == 1; }));
    // Ends the cycles through the abort thread directly, without the button's question, while the
    // resume thread is still counting down.
    StartButtonThread(AbortThread);
    ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
    EXPECT_EQ(Main.state, STATE_READY);
    // The resume thread must notice that the cycles are gone. If it armed the timer again, a later
    // tick would try to resume cycles that no longer exist.
    EXPECT_EQ(Attr(TIMER_RESUME, CtrlAttr::Enabled), 0);
}

TEST_F(ButtonThreads, TwoQuickClicksOnRunStartOneCycleStart) {
    StartInstrument(1, 1);
    SetConfiguration({Tuned(Entry(0, 1, "north"))});
    SetGuiAsMainState();
    // From here on each measurement thread is counted. SetUp has set the count to zero, so one
    // entry must give exactly one.
    MeasureStartThread = CountingStarter;
    // The start waits for this (the end of cycles before), so both clicks
    // find the program still ready.
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.teardownRunning = 1;
    }
    // Both presses are made before anything is dispatched, so the second callback follows the
    // first with the start still held back.
    Press(Gui.mainPanel, PICTUREBUTTON_RUN);
    Press(Gui.mainPanel, PICTUREBUTTON_RUN);
    DispatchPending();
    // Still ready after both callbacks, which shows that the state alone could not have kept the
    // second click from starting the cycles again.
    EXPECT_EQ(Main.state, STATE_READY);
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.teardownRunning = 0;
    }
    // The flag is cleared before the notification, so a start thread woken by it finds nothing
    // left to wait for.
    Measure.wake.Notify();
    ASSERT_TRUE(WaitFor([] {
        return Main.state == STATE_RUNNING && Measure.startRunning == 0 &&
               ButtonThreadsRunning() == 0;
    }));
    // A second start would have made this 2, even if its thread had ended since.
    EXPECT_EQ(measureThreadsStarted, 1);
    EXPECT_EQ(Measure.threadCount, 1);
}

// The rights of every command that tests them, by the host software's user
// mode: what a refused user is told, and that an allowed one gets no
// message. Without cycles every allowed command ends at once.
TEST_F(ButtonThreads, TheCommandsTestTheUserRights) {
    ASSERT_EQ(RegistryWriteString(REGISTRY_LOCAL_MACHINE, kPlatform, "MaterialNumber", "1"),
              REGISTRY_OK);
    struct Case {
        CtrlCallback callback;
        int control;
        ProgramState state;
        int neededBelow;  // the user mode must be below this
        const char* caption;
    };
    // Lower modes have more rights. USER_MODE_OPERATOR in neededBelow lets only the administrator
    // pass, while USER_MODE_USER lets the operator pass too. The 8 cases run in each of the 3
    // modes.
    const Case cases[] = {
        {onRun, PICTUREBUTTON_RUN, STATE_RUNNING, USER_MODE_OPERATOR, "Stop cycles"},
        {onRun, PICTUREBUTTON_RUN, STATE_STOPPED, USER_MODE_OPERATOR, "Restart cycles"},
        {onConfigurationMode, PICTUREBUTTON_TABLE, STATE_STOPPED, USER_MODE_OPERATOR,
         "Return to configuration table"},
        {onQuit, COMMANDBUTTON_QUIT, STATE_CONFIGURING, USER_MODE_OPERATOR, "Quit Tarvik Orvane"},
        {onErrorAbort, BUTTON_SNMP_ERROR, STATE_RUNNING, USER_MODE_OPERATOR, "Abort retry"},
        {onAutoResume, RING_RESUME, STATE_RUNNING, USER_MODE_OPERATOR, "Change auto resume time"},
        {onPause, PICTUREBUTTON_PAUSE, STATE_RUNNING, USER_MODE_USER, "Pause cycles"},
        {onPause, PICTUREBUTTON_PAUSE, STATE_PAUSED, USER_MODE_USER, "Continue cycles"},
    };
    for (const int mode : {USER_MODE_ADMINISTRATOR, USER_MODE_OPERATOR, USER_MODE_USER}) {
        RegistryWriteDword(REGISTRY_LOCAL_MACHINE, kPlatform + "\\Orvane Info", "User mode",
                           static_cast<std::uint32_t>(mode));
        // Reads the mode back through the program's own function, so a mode that did not arrive
        // fails here and not in the cases.
        ASSERT_EQ(GetQvxUserMode(), mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.caption) + ", user mode " + std::to_string(mode));
            // A new responder for each case, so its list holds the popups of this command alone.
            ScriptedResponder responder;
            Main.state = c.state;
            // The record's 30 and the ring's 10 differ on purpose: the ring shows afterwards
            // whether the change was taken or put back.
            Gui.autoResumeMinutes = 30;
            SetCtrlVal(Gui.mainPanel, RING_RESUME, 10);
            // The callback is called directly, so a control that is dimmed or hidden in the
            // present state does not swallow the commit.
            c.callback(Gui.mainPanel, c.control, EVENT_COMMIT, nullptr, 0, 0);
            ASSERT_TRUE(WaitFor([] { return ButtonThreadsRunning() == 0; }));
            const auto asked = responder.AskedPopups();
            if (mode < c.neededBelow) {
                EXPECT_TRUE(asked.empty());
            } else {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0].request.caption, c.caption);
                // The text names the lowest mode that would have been allowed, and the state must
                // be as it was before the command.
                EXPECT_EQ(asked[0].request.text, c.neededBelow == USER_MODE_OPERATOR
                                                     ? kAdministratorRequired
                                                     : kOperatorRequired);
                EXPECT_EQ(Main.state, c.state);
            }
            if (c.control == RING_RESUME) {
                int ring = 0;
                GetCtrlVal(Gui.mainPanel, RING_RESUME, ring);
                // A refused user finds the ring back at the 30 of the record, an allowed one keeps
                // the 10 that was chosen.
                EXPECT_EQ(ring, mode < c.neededBelow ? 10 : 30);
            }
            // Whatever the command left running ends before the next case.
            SetMeasureRunControl(RUN_TERMINATE);
            // The timer threads must have ended before the run control goes back to active; one
            // that had not yet seen the termination would otherwise run on into the next case.
            ASSERT_TRUE(WaitFor([] { return SnmpResponseTimerThreads() == 0; }));
            SetMeasureRunControl(RUN_ACTIVE);
            SetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, 0);
            SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 0);
            Gui.busyTsv.Set(0);
        }
    }
    // Only the commit asks: the other events of the quit button (a click
    // raises several) are refused silently.
    {
        ScriptedResponder responder;
        for (const int event : {EVENT_LEFT_CLICK, EVENT_GOT_FOCUS, EVENT_LOST_FOCUS}) {
            onQuit(Gui.mainPanel, COMMANDBUTTON_QUIT, event, nullptr, 0, 0);
        }
        EXPECT_TRUE(responder.AskedPopups().empty());
        EXPECT_EQ(ButtonThreadsRunning(), 0);
    }
    // Removes the user mode as well, so that no later check runs with restricted rights.
    RegistryDeleteKey(REGISTRY_LOCAL_MACHINE, kPlatform);
}

TEST_F(ButtonThreads, RunWhileConfiguringAsksForACorrectTable) {
    Main.state = STATE_CONFIGURING;
    // The refusal comes from within the callback, so the popup is there without a wait, and no
    // button thread may have been started.
    onRun(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(responder_->AskedPopups().size(), 1u);
    EXPECT_EQ(responder_->AskedPopups()[0].request.text,
              "Please correct your configuration table errors first!");
    EXPECT_EQ(responder_->AskedPopups()[0].request.caption, "Run cycles command");
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(ButtonThreadsRunning(), 0);
}

TEST_F(ButtonThreads, TheFolderButtonTakesAFolderOfAtMost499Characters) {
    const std::string before = Io.measurementFolder.Get();
    // A slash and 498 letters make 499 characters, the longest path that is taken; one letter more
    // makes 500.
    const std::string fits = "/" + std::string(498, 'f');
    const std::string tooLong = fits + "g";
    responder_->Accept(tooLong);
    // Answers the message that follows the refused folder; the first answer was the folder itself.
    responder_->Accept();
    onFolder(Gui.mainPanel, PICTUREBUTTON_FOLDER, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(responder_->AskedPopups().size(), 2u);
    EXPECT_EQ(responder_->AskedPopups()[0].request.caption,
              "Please specify the location for storing the monitor files");
    EXPECT_EQ(responder_->AskedPopups()[1].request.caption, "Measurement folder");
    // The refused path must leave the former folder in place, not a shortened one.
    EXPECT_EQ(Io.measurementFolder.Get(), before);

    responder_->Accept(fits);
    Io.wantToSave = 0;
    onFolder(Gui.mainPanel, PICTUREBUTTON_FOLDER, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Io.measurementFolder.Get(), fits);
    EXPECT_EQ(Io.wantToSave, 1);
    std::string shown;
    GetCtrlVal(Gui.mainPanel, TEXT_FOLDER, shown);
    // The field shows only the end of a long path: three dots and the last 36 characters.
    EXPECT_EQ(shown, "..." + std::string(36, 'f'));
    EXPECT_EQ(responder_->Unexpected(), 0u);
    Io.wantToSave = 0;
}

// The file and run settings that a commit takes as they stand: each into its
// record field, and the settings are to be saved. Each is set back the same
// way for the tests after it.
TEST_F(ButtonThreads, EachSettingTakesItsControlsValueOnCommitAndWantsASave) {
    // One setting: the control that changes it, the value to try and a function that reads the
    // record field where it must arrive.
    struct Case {
        const char* name;
        int control;
        bool ring;  // set by its item's index, else by its value
        int value;
        std::function<int()> stored;
    };
    const Case cases[] = {
        {"file mode", RING_FILE_MODE, true, FILE_MODE_EVERY_MINUTE,
         [] { return Io.fileMode.load(); }},
        {"file size limit", RING_FILE_LIMIT, true, FILE_LIMIT_1MB,
         [] { return Io.fileSizeLimit.load(); }},
        {"extra switching time", NUMERIC_EXTRA_S_TIME, false, 7,
         [] { return Measure.extraSwitchingTime.load(); }},
        {"recover mode", RING_RECOVER_MODE, false, RECOVER_PAUSE_LAST_SETTINGS,
         [] { return Recover.recoverMode.load(); }},
        {"router output", NUMERIC_ROUTER_OUTPUT, false, 3, [] { return Router.selectedOutput; }},
    };
    // Shown as with an external router: a hidden control takes no events.
    SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.stored();
        // If the field already held the value, the test would pass without anything being stored.
        ASSERT_NE(before, c.value);
        // The first round stores the new value, the second puts the old one back by the same
        // route. The save flag is cleared in each round, so each commit must set it anew.
        for (const int value : {c.value, before}) {
            Io.wantToSave = 0;
            // For a ring set by index, the value serves both as the item's index and as the number
            // expected in the record.
            ASSERT_EQ(c.ring ? SetCtrlIndex(Gui.mainPanel, c.control, value)
                             : SetCtrlVal(Gui.mainPanel, c.control, value),
                      0);
            // Setting the control from the program stores nothing by itself; the click brings the
            // commit on which the callback reads the control.
            Click(c.control);
            EXPECT_EQ(c.stored(), value);
            EXPECT_EQ(Io.wantToSave, 1);
        }
    }
    SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible, 0);
    Io.wantToSave = 0;
}

}  // namespace
