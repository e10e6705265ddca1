/*
 * Checks the progress indication and the settings mark against a loaded main panel. Each test gets
 * a fresh panel with the clock scaled to 0.05, then works through the global Gui, Io and Progress
 * records and reads the results back from the controls. The indication draws on a thread of its
 * own, so the tests wait for what it shows and read directly once it has ended.
 */
#include <gtest/gtest.h>

#include <string>

#include "Clock.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "SettingsMark.h"
#include "UserInterface.h"
#include "Waiting.h"
#include "gui.h"

namespace {

class ShellServices : public ::testing::Test {
  protected:
    void SetUp() override {
        SetClockScale(0.05);
        RegisterOrvanePanelResources();
        Gui.mainPanel = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
        ASSERT_GT(Gui.mainPanel, 0);
        // Copies Gui.mainPanel into Progress, so it has to follow LoadPanel.
        Init_ProgressControl();
    }
    void TearDown() override {
        // The indication thread writes to the panel's controls until it ends, so it is stopped
        // before the panel goes.
        StopProgressIndication();
        DiscardPanel(Gui.mainPanel);
        SetClockScale(1.0);
    }

    static std::string Status() {
        std::string text;
        GetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
        return text;
    }
    static double Slide() {
        // The indication never writes -1, so a value left untouched cannot pass for the slide's
        // reset to 0.
        double value = -1;
        GetCtrlVal(Gui.mainPanel, NUMERICSLIDE_PROGRESS, value);
        return value;
    }
    static bool WaitForStatus(const std::string& text) {
        return WaitFor([&] { return Status() == text; });
    }
};

}  // namespace

TEST_F(ShellServices, ProgressShowsItsTextAndANewStartEndsTheOldOne) {
    SetCtrlVal(Gui.mainPanel, TEXT_STATUS, std::string("before"));
    StartProgressIndication(">>> First...", MakeColor(255, 255, 220), 60000);
    ASSERT_TRUE(WaitForStatus(">>> First..."));
    int colour = 0;
    GetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, colour);
    EXPECT_EQ(colour, MakeColor(255, 255, 220));
    // The slide moves at the indication's first step after its text.
    EXPECT_TRUE(WaitFor([] { return Slide() > 0.0; })) << Slide();

    StartProgressIndication(">>> Second...", MakeColor(220, 255, 220), 60000);
    ASSERT_TRUE(WaitForStatus(">>> Second..."));
    // Returns only after the thread has set the slide to 0 and cleared running, so the checks
    // below need no wait.
    StopProgressIndication();
    EXPECT_EQ(Progress.running, 0);
    EXPECT_EQ(Slide(), 0.0);
    EXPECT_EQ(Status(), ">>> Second...");
}

TEST_F(ShellServices, ProgressOfNoDurationShowsNothingAndAStopWithoutOneReturns) {
    StopProgressIndication();
    SetCtrlVal(Gui.mainPanel, TEXT_STATUS, std::string("kept"));
    // With duration 0 the thread's loop test 0 < 0 fails at once: no text is written, only the
    // slide's final 0.
    StartProgressIndication(">>> Never shown", COLOR_WHITE, 0);
    StopProgressIndication();
    EXPECT_EQ(Status(), "kept");
    EXPECT_EQ(Slide(), 0.0);

    // An indication that runs its course leaves its text and resets the
    // slide.
    StartProgressIndication(">>> Short", COLOR_WHITE, 300);
    // StartProgressIndication sets running before the thread exists, so this cannot succeed too
    // early. The 300 ms make three ticks, with the slide at about 33, 67 and 100 before its reset.
    EXPECT_TRUE(WaitFor([] { return Progress.running == 0; }));
    EXPECT_EQ(Status(), ">>> Short");
    EXPECT_EQ(Slide(), 0.0);
}

TEST_F(ShellServices, TheFirstChangeSinceSavingMarksTheTitleOnce) {
    Io.wantToSave = 0;
    Gui.settingsChanged = 0;
    SetWantToSave();
    EXPECT_EQ(Io.wantToSave, 1);
    EXPECT_EQ(Gui.settingsChanged, 1);
    int enabled = 0;
    GetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, enabled);
    EXPECT_EQ(enabled, 1);

    // The timer's tick turns itself off; a later change while the mark
    // stands asks for no new title.
    SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 0);
    // settingsChanged is still 1, so the exchange from 0 fails and the timer is left alone.
    SetWantToSave();
    GetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, enabled);
    EXPECT_EQ(enabled, 0);
}
