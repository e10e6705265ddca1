/*
 * Starts the whole program inside the test process and reads its panels, globals and titles back
 * through the UI calls. Each test holds a StartedProgram, which starts the program in its
 * constructor and tears it down in its destructor, so the tests can follow one another on the same
 * globals (Gui, Main, Io, QvxLogEntryTexts). What depends on the compiled edition comes from the
 * one table row that matches EDITION. The last two tests change Gui fields themselves and check
 * that the title follows, first by a direct call of SetWindowTitles, then through the title timer
 * and the event loop.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "Edition.h"
#include "Files.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "QvxLogEntryTexts.h"
#include "Startup.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

// The program started up to the event loop, and torn down at the end.
class StartedProgram {
  public:
    // The name and the array are static, so the pointers handed over stay valid after the
    // constructor returns. The closing null pointer is argv[argc], which a program may rely on.
    StartedProgram() {
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        result_ = StartUpProgram(1, argv);
    }
    // Only a start that answered 0 is torn down. A failed ASSERT returns from the test body, so
    // this destructor also ends the program on that path.
    ~StartedProgram() {
        if (result_ == 0) {
            TearDownProgram();
        }
    }
    // A copy would tear the same program down a second time.
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    int result() const { return result_; }

  private:
    int result_ = -1;
};

// The filter fields stand for the ape panel's ring, the table fields for the main panel's
// configuration table.
struct EditionLook {
    Edition edition;
    const char* title;
    bool routerRing;
    int tableTop;
    int tableHeight;
    int filterLeft;
    bool filterVisible;
};

// Top and height add up to 616 in each row, 176 + 440 or 206 + 410, so the table keeps its lower
// edge where its top moves down.
const EditionLook kLooks[] = {
    {EDITION_TS_ROUTER, "Tarvik Orvane - Version 2.56 (TS Router Edition)", true, 176, 440, 385,
     false},
    {EDITION_DVB_T2, "Tarvik Orvane - Version 2.56 (DVB-T2 Edition)", false, 176, 440, 385, true},
    {EDITION_DVB_S, "Tarvik Orvane - Version 2.56 (DVB-S/S2 Edition)", false, 176, 440, 385, true},
    {EDITION_DVB_TH, "Tarvik Orvane - Version 2.56 (DVB-T/H Edition)", false, 176, 440, 385, true},
    {EDITION_J83, "Tarvik Orvane - Version 2.56 (DVB-C,J83B,J83C,ATSC Edition)", false, 176, 440,
     385, true},
    {EDITION_IP, "Tarvik Orvane - Version 2.56 (IP Edition)", false, 206, 410, 385, true},
    {EDITION_BASIC, "Tarvik Orvane - Version 2.56 (Basic Edition)", false, 176, 440, 580, true},
};

const EditionLook& ThisEdition() {
    for (const EditionLook& look : kLooks) {
        if (look.edition == EDITION) {
            return look;
        }
    }
    // An edition without a row gets the first one. The caller notices this only by comparing
    // look.edition with EDITION, as the first test does.
    return kLooks[0];
}

int Attribute(int panel, int control, CtrlAttr attribute) {
    // The status of the read is dropped. If the read leaves value alone, this unlikely number
    // comes back and fails the comparison, where a 0 could pass for a hidden control.
    int value = -12345;
    GetCtrlAttribute(panel, control, attribute, value);
    return value;
}

}  // namespace

TEST(Startup, EditionTitleAndPanelAttributes) {
    const EditionLook& look = ThisEdition();
    ASSERT_EQ(look.edition, EDITION);
    StartedProgram program;
    ASSERT_EQ(program.result(), 0);
    ASSERT_GT(Gui.mainPanel, 0);
    ASSERT_GT(Gui.apePanel, 0);
    ASSERT_GT(Gui.ipPresetsPanel, 0);

    EXPECT_EQ(Gui.windowTitle, look.title);
    std::string title;
    GetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
    EXPECT_EQ(title, look.title);
    GetPanelAttribute(Gui.apePanel, PanelAttr::Title, title);
    EXPECT_EQ(title, look.title);
    GetSystemAttribute(SystemAttr::TaskbarButtonText, title);
    EXPECT_EQ(title, look.title);

    EXPECT_EQ(Attribute(Gui.mainPanel, RING_ROUTER, CtrlAttr::Visible), look.routerRing ? 1 : 0);
    EXPECT_EQ(Attribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::Top), look.tableTop);
    EXPECT_EQ(Attribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::Height), look.tableHeight);
    EXPECT_EQ(Attribute(Gui.apePanel, ApePanel::RING, CtrlAttr::Left), look.filterLeft);
    EXPECT_EQ(Attribute(Gui.apePanel, ApePanel::RING, CtrlAttr::Visible),
              look.filterVisible ? 1 : 0);

    // Only the main panel is shown; the editor and the presets template wait.
    int visible = 0;
    GetPanelAttribute(Gui.mainPanel, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 1);
    GetPanelAttribute(Gui.apePanel, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 0);
    GetPanelAttribute(Gui.ipPresetsPanel, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 0);

    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(Main.offlineMode, 0);
    EXPECT_EQ(Main.programDirectory, ProgramFolder());
    EXPECT_FALSE(Main.programDirectory.empty());
    // With no settings file named, the titles checked above have no bracketed part.
    EXPECT_EQ(Gui.settingsFileName.Get(), "");
    EXPECT_EQ(Io.measurementFolder.Get(), Main.programDirectory + "/Output");
    EXPECT_EQ(Io.loggingEnabled, 1);
    EXPECT_EQ(QvxLogEntryTexts.count, 900);  // the last initialiser ran
}

TEST(Startup, TeardownDiscardsThePanels) {
    int main = 0;
    {
        StartedProgram program;
        ASSERT_EQ(program.result(), 0);
        // The handle is copied while the program runs, and the inner block then ends the program
        // before the checks. The other two handles are read from Gui after the teardown.
        main = Gui.mainPanel;
    }
    int top = 0;
    EXPECT_EQ(GetPanelAttribute(main, PanelAttr::Top, top), UI_ERR_PANEL);
    EXPECT_EQ(GetPanelAttribute(Gui.apePanel, PanelAttr::Top, top), UI_ERR_PANEL);
    EXPECT_EQ(GetPanelAttribute(Gui.ipPresetsPanel, PanelAttr::Top, top), UI_ERR_PANEL);
    EXPECT_EQ(QvxLogEntryTexts.count, 0);
}

TEST(GuiControl, InitTakesTheRowStatePicturesFromThePalette) {
    // Both are set before the start, so the checks at the end show that starting up clears them
    // and not merely that they were empty in a new process.
    Gui.errorQueue.Write(42);  // left from an earlier run
    Gui.busyTsv.Set(1);
    StartedProgram program;
    ASSERT_EQ(program.result(), 0);
    struct Slot {
        // A pointer to member lets one loop compare each field of Gui.pictures with the bitmap of
        // the control named beside it.
        int RowStatePictures::*field;
        int control;  // 0: the slot stays empty in the GUI's copy
    };
    const Slot slots[] = {
        {&RowStatePictures::deletePicture, PICTURE_DELETE},
        {&RowStatePictures::addPicture, PICTURE_ADD},
        {&RowStatePictures::tableErrorPicture, PICTURE_TABLE_ERROR},
        {&RowStatePictures::tableOkPicture, PICTURE_TABLE_OK},
        {&RowStatePictures::stopPicture, PICTURE_STOP},
        {&RowStatePictures::pausePicture, PICTURE_PAUSE},
        {&RowStatePictures::continuePicture, PICTURE_CONTINUE},
        {&RowStatePictures::whitePicture, PICTURE_WHITE},
        {&RowStatePictures::clockPicture, 0},
        {&RowStatePictures::measurePicture, 0},
        {&RowStatePictures::loggingPicture, 0},
        {&RowStatePictures::savingPicture, 0},
        {&RowStatePictures::warningPicture, PICTURE_WARNING},
        {&RowStatePictures::checkPicture, 0},
        {&RowStatePictures::errorPicture, 0},
        {&RowStatePictures::sleepingPicture, 0},
        {&RowStatePictures::configurePicture, PICTURE_CONFIGURE},
        {&RowStatePictures::configureGreenPicture, PICTURE_CONFIGURE_G},
        {&RowStatePictures::configureRedPicture, PICTURE_CONFIGURE_R},
        {&RowStatePictures::setQvxPicture, PICTURE_SET_QVX},
        {&RowStatePictures::unsetQvxPicture, PICTURE_UNSET_QVX},
        {&RowStatePictures::offlineSetPicture, PICTURE_OFFLINE_SET},
        {&RowStatePictures::offlineUnsetPicture, PICTURE_OFFLINE_UNSET},
    };
    for (const Slot& slot : slots) {
        const int picture = Gui.pictures.*slot.field;
        if (slot.control == 0) {
            EXPECT_EQ(picture, 0);
            continue;
        }
        int bitmap = 0;
        GetCtrlBitmap(Gui.mainPanel, slot.control, bitmap);
        // Equality alone would also hold if the field and the control's bitmap were both 0.
        EXPECT_GT(picture, 0) << slot.control;
        EXPECT_EQ(picture, bitmap) << slot.control;
    }
    std::string text;
    GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_SET_QVX, CtrlAttr::LabelText, text);
    EXPECT_EQ(text, "Connect");
    GetCtrlAttribute(Gui.mainPanel, TEXT_QVX_IP, CtrlAttr::ToolTipText, text);
    EXPECT_EQ(text, "Use '127.0.0.1' to connect to local instrument");
    std::string community;
    GetCtrlVal(Gui.mainPanel, TEXT_COMMUNITY, community);
    GetCtrlAttribute(Gui.mainPanel, TEXT_COMMUNITY, CtrlAttr::ToolTipText, text);
    // Built from the value in the field, so the check does not depend on which community the panel
    // starts with.
    EXPECT_EQ(text, "'" + community + "' is default for write access");
    EXPECT_EQ(Gui.busyTsv.Get(), 0);
    EXPECT_EQ(Gui.errorQueue.Count(), 0u);
    EXPECT_EQ(Gui.ipPresetsAvailable, 0);
}

TEST(GuiControl, WindowTitleNamesTheSettingsFileAndItsChangedMark) {
    StartedProgram program;
    ASSERT_EQ(program.result(), 0);
    const std::string base = ThisEdition().title;
    struct Case {
        const char* fileName;
        int changed;
        std::string title;
    };
    // The name follows the edition's title after two spaces, and the star stands inside the
    // brackets. Without a name the changed flag has no effect on the title.
    const Case cases[] = {
        {"unnamed.cfg", 1, base + "  [unnamed.cfg*]"},
        {"settings.cfg", 0, base + "  [settings.cfg]"},
        {"", 1, base},
    };
    for (const Case& c : cases) {
        Gui.settingsFileName.Set(c.fileName);
        Gui.settingsChanged = c.changed;
        SetWindowTitles();
        std::string title;
        GetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
        EXPECT_EQ(title, c.title);
        GetPanelAttribute(Gui.apePanel, PanelAttr::Title, title);
        EXPECT_EQ(title, c.title);
        GetSystemAttribute(SystemAttr::TaskbarButtonText, title);
        EXPECT_EQ(title, c.title);
    }
    // Gui outlives the test, so the flag is cleared before the teardown and the next start.
    Gui.settingsChanged = 0;
}

namespace {

// A window that does nothing but hear of changes: the first one it hears
// of after `atWake` is set runs it, at that moment, as another thread would.
class ListeningView : public UiView {
  public:
    std::function<void()> atWake;
    void Wake() override {
        // The member is emptied before the call, so a Wake that run() itself sets off finds
        // nothing to do and the function runs once.
        if (auto run = std::exchange(atWake, nullptr)) {
            run();
        }
    }
    void RunLoop() override {}
    void Refresh() override {}
    void ServicePopups() override {}
    void OpenContextMenu(int, int, int, int) override {}
};

}  // namespace

TEST(GuiControl, ALoadThatNamesItsFileWhileTheTitleIsWrittenGetsItsTitle) {
    StartedProgram program;
    ASSERT_EQ(program.result(), 0);
    // The load's connect names the table "unnamed.cfg*" and asks for the
    // title; the tick writes it, and while it writes, the loading thread
    // names the loaded file and asks again.
    Gui.settingsFileName.Set("unnamed.cfg");
    Gui.settingsChanged = 1;
    SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
    ListeningView view;
    AttachUserInterfaceView(&view);
    bool named = false;
    // Filled last, so that the changes made above cannot use it up. It enables the timer in the
    // middle of a tick: a tick that switched the timer off after writing would lose this second
    // request, and the title would stay at "unnamed.cfg*".
    view.atWake = [&named] {
        Gui.settingsFileName.Set("settings.cfg");
        Gui.settingsChanged = 0;
        SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
        named = true;
    };
    const std::string want = std::string(ThisEdition().title) + "  [settings.cfg]";
    std::string title;
    int enabled = 1;
    // Passes of the loop until the timer rests; its ticks are a millisecond
    // apart.
    for (int pass = 0; pass < 5000 && (enabled != 0 || !named); ++pass) {
        DispatchUserInterfaceEvents();
        GetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, enabled);
        if (enabled != 0 || !named) {
            usleep(1000);
        }
    }
    // The view lives in this test's stack frame. It is detached before the ASSERT below can leave
    // the test, so the interface does not keep a pointer to it.
    AttachUserInterfaceView(nullptr);
    ASSERT_TRUE(named);
    EXPECT_EQ(enabled, 0);
    GetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
    EXPECT_EQ(title, want);
    GetSystemAttribute(SystemAttr::TaskbarButtonText, title);
    EXPECT_EQ(title, want);
    Gui.settingsChanged = 0;
}
