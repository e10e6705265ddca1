#include <gtest/gtest.h>

#include <vector>

#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TablePanelFixture.h"
#include "UiDriver.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

class TablePanelButtons : public TablePanel {
  protected:
    void SetUp() override {
        TablePanel::SetUp();
        Gui.apePanel = LoadPanel(0, APE_RESOURCE, PANEL_APE);
        ASSERT_GT(Gui.apePanel, 0);
    }
    void TearDown() override {
        Table.panel = Gui.mainPanel;
        DiscardPanel(Gui.apePanel);
        Gui.apePanel = 0;
        TablePanel::TearDown();
    }
    static int Dimmed(int panel, int control) {
        int dimmed = -1;
        GetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed);
        return dimmed;
    }
};

}  // namespace

TEST_F(TablePanelButtons, DimmingGivesBackExactlyTheButtonsThatWereUsable) {
    struct Case {
        bool editorHoldsTable;
        int panelButtons;  // the panel whose new, undo, redo and table buttons are dimmed
    };
    const std::vector<int> own = {PICTUREBUTTON_NEW, PICTUREBUTTON_UNDO, PICTUREBUTTON_REDO,
                                  PICTUREBUTTON_TABLE};
    const std::vector<int> editorOwn = {ApePanel::PICTUREBUTTON_NEW, ApePanel::PICTUREBUTTON_UNDO,
                                        ApePanel::PICTUREBUTTON_REDO,
                                        ApePanel::PICTUREBUTTON_TABLE};
    const std::vector<int> shared = {PICTUREBUTTON_RUN, PICTUREBUTTON_SET_QVX, PICTUREBUTTON_LOAD,
                                     PICTUREBUTTON_PAUSE};
    for (const bool editor : {false, true}) {
        Table.panel = editor ? Gui.apePanel : Gui.mainPanel;
        const std::vector<int>& buttons = editor ? editorOwn : own;
        for (const int control : buttons) {
            SetCtrlAttribute(Table.panel, control, CtrlAttr::Dimmed, 0);
        }
        for (const int control : shared) {
            SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, 0);
        }
        // Save is not usable while the table has errors.
        SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_SAVE, CtrlAttr::Dimmed, 1);

        const DimmStructure record = DimmAllAvailable();
        EXPECT_EQ(record.saveDimmed, 0) << editor;
        EXPECT_EQ(record.newDimmed + record.undoDimmed + record.redoDimmed + record.tableDimmed +
                      record.runDimmed + record.connectDimmed + record.loadDimmed +
                      record.pauseDimmed,
                  8)
            << editor;
        for (const int control : buttons) {
            EXPECT_EQ(Dimmed(Table.panel, control), 1) << control;
        }
        for (const int control : shared) {
            EXPECT_EQ(Dimmed(Gui.mainPanel, control), 1) << control;
        }
        // The editor's filter ring stays usable.
        EXPECT_EQ(Dimmed(Gui.apePanel, ApePanel::RING), 0);

        RestoreDimmStructure(record);
        for (const int control : buttons) {
            EXPECT_EQ(Dimmed(Table.panel, control), 0) << control;
        }
        for (const int control : shared) {
            EXPECT_EQ(Dimmed(Gui.mainPanel, control), 0) << control;
        }
        EXPECT_EQ(Dimmed(Gui.mainPanel, PICTUREBUTTON_SAVE), 1);
    }
}

TEST_F(TablePanelButtons, ThePanelOfTheTableComesToTheFrontAndOwnsTheMessages) {
    DisplayPanel(Gui.mainPanel);
    Table.panel = Gui.apePanel;
    SetTablePanelTopmost();
    EXPECT_EQ(GetActivePanel(), Gui.apePanel);
    int visible = -1;
    GetPanelAttribute(Gui.mainPanel, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 0);
    int window = 0;
    GetPanelAttribute(Gui.apePanel, PanelAttr::WindowHandle, window);
    EXPECT_EQ(Main.windowHandle, window);

    Table.panel = Gui.mainPanel;
    SetTablePanelTopmost();
    EXPECT_EQ(GetActivePanel(), Gui.mainPanel);
    GetPanelAttribute(Gui.apePanel, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 0);
    // Already in front: it stays so.
    SetTablePanelTopmost();
    EXPECT_EQ(GetActivePanel(), Gui.mainPanel);
}

// The focus of a window reaches the model when the view reports it: the
// main window's, from the click that opened the editor, may come once the
// editor is in front. Going back still shows the main window and hides the
// editor, whose own late focus then finds nothing to hide.
TEST_F(TablePanelButtons, GoingBackShowsTheMainWindowWhicheverFocusCameLast) {
    auto visible = [](int panel) {
        int value = -1;
        GetPanelAttribute(panel, PanelAttr::Visible, value);
        return value;
    };
    DisplayPanel(Gui.mainPanel);
    Table.panel = Gui.apePanel;
    SetTablePanelTopmost();
    ASSERT_EQ(visible(Gui.mainPanel), 0);
    PostUserEvent(Gui.mainPanel, 0, EVENT_GOT_FOCUS);
    DispatchPending();
    ASSERT_EQ(GetActivePanel(), Gui.mainPanel);

    Table.panel = Gui.mainPanel;
    SetTablePanelTopmost();
    EXPECT_EQ(visible(Gui.mainPanel), 1);
    EXPECT_EQ(visible(Gui.apePanel), 0);
    EXPECT_EQ(GetActivePanel(), Gui.mainPanel);
}

// The editor opens or closes while a row is applied: the restore gives back
// the buttons of the panel that held the table when the dimming began, and
// leaves the other panel's buttons as they stand (there a button dimmed for
// its own reason, such as undo with nothing to undo, stays dimmed).
TEST_F(TablePanelButtons, TheRestoreGivesBackThePanelThatHeldTheTableAtTheDimming) {
    struct Case {
        bool dimmedOnEditor;
        const char* name;
    };
    for (const Case c : {Case{true, "editor closed meanwhile"}, Case{false, "editor opened"}}) {
        const int dimPanel = c.dimmedOnEditor ? Gui.apePanel : Gui.mainPanel;
        const int otherPanel = c.dimmedOnEditor ? Gui.mainPanel : Gui.apePanel;
        const int dimUndo = c.dimmedOnEditor ? ApePanel::PICTUREBUTTON_UNDO : PICTUREBUTTON_UNDO;
        const int otherUndo = c.dimmedOnEditor ? PICTUREBUTTON_UNDO : ApePanel::PICTUREBUTTON_UNDO;
        SetCtrlAttribute(dimPanel, dimUndo, CtrlAttr::Dimmed, 0);
        SetCtrlAttribute(otherPanel, otherUndo, CtrlAttr::Dimmed, 1);
        SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::Dimmed, 0);

        Table.panel = dimPanel;
        const DimmStructure record = DimmAllAvailable();
        EXPECT_EQ(Dimmed(dimPanel, dimUndo), 1) << c.name;
        Table.panel = otherPanel;
        RestoreDimmStructure(record);

        EXPECT_EQ(Dimmed(dimPanel, dimUndo), 0) << c.name;
        EXPECT_EQ(Dimmed(otherPanel, otherUndo), 1) << c.name;
        EXPECT_EQ(Dimmed(Gui.mainPanel, PICTUREBUTTON_RUN), 0) << c.name;
    }
}
