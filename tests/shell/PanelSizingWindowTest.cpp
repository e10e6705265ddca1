// The window's size through the real window (the Qt view offscreen, the
// size given through the window system as the operator drags the window's
// edge): the panel's lower part (its row of buttons, the status group and
// the table above them) keeps its place against the window's bottom edge at
// every height the window takes, in the main window and in the active-period
// editor's, which keeps its size when it opens again.

#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QTableView>
#include <QWindow>

#include <map>
#include <string>
#include <vector>

#include "DemoWindow.h"
#include "GuiRecord.h"
#include "ProgressControl.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

// The height the window takes for the one the operator drags it to: the
// panel neither grows past its own nor shrinks below the least it keeps
// (the editor's, whose table starts further down, a greater least).
struct Height {
    int dragged;
    int main;
    int editor;
};
const std::vector<Height> kHeights = {{650, 650, 650}, {540, 540, 540}, {393, 393, 527},
                                      {300, 393, 527}, {800, 710, 710}, {710, 710, 710}};

// How far above the bottom edge each control of the lower part stands, by
// name; the table by its own bottom edge.
using Gaps = std::map<std::string, int>;

class PanelSizingWindow : public DemoWindow {
  protected:
    static void Drag(QWidget* window, int height) {
        QWindowSystemInterface::handleGeometryChange(
            window->windowHandle(), QRect(window->geometry().topLeft(), QSize(1000, height)));
        QWindowSystemInterface::flushWindowSystemEvents();
        Settle();
    }
    static Gaps GapsOf(int panel, const std::vector<std::pair<const char*, int>>& controls) {
        QWidget* window = Window(panel);
        Gaps gaps;
        for (const auto& [name, control] : controls) {
            if (QWidget* widget = Control(panel, control)) {
                gaps[name] = window->height() - widget->mapTo(window, QPoint(0, 0)).y();
            }
        }
        QTableView* table = Table();
        gaps["the table's bottom edge"] =
            window->height() - table->mapTo(window, QPoint(0, table->height())).y();
        return gaps;
    }
    // At every height the window takes, the gaps of the panel as it loaded.
    static void ExpectLowerPartFollows(int panel,
                                       const std::vector<std::pair<const char*, int>>& controls) {
        QWidget* window = Window(panel);
        ASSERT_EQ(window->height(), 710);
        const Gaps loaded = GapsOf(panel, controls);
        for (const Height& h : kHeights) {
            SCOPED_TRACE("dragged to " + std::to_string(h.dragged));
            Drag(window, h.dragged);
            EXPECT_EQ(window->height(), panel == Gui.apePanel ? h.editor : h.main);
            EXPECT_EQ(window->width(), 1000);
            EXPECT_EQ(GapsOf(panel, controls), loaded);
        }
    }
};

}  // namespace

TEST_F(PanelSizingWindow, TheLowerPartKeepsItsPlaceAgainstTheBottomEdge) {
    {
        SCOPED_TRACE("the main window");
        ExpectLowerPartFollows(Gui.mainPanel, {{"Run", PICTUREBUTTON_RUN},
                                               {"Connect", PICTUREBUTTON_SET_QVX},
                                               {"Save", PICTUREBUTTON_SAVE},
                                               {"Load", PICTUREBUTTON_LOAD},
                                               {"New", PICTUREBUTTON_NEW},
                                               {"Undo", PICTUREBUTTON_UNDO},
                                               {"Redo", PICTUREBUTTON_REDO},
                                               {"Pause", PICTUREBUTTON_PAUSE},
                                               {"Configuration", PICTUREBUTTON_TABLE},
                                               {"a splitter", SPLITTER_3},
                                               {"the error's Abort", BUTTON_SNMP_ERROR},
                                               {"the wait text", TEXT_WAIT_THREAD_STOP},
                                               {"the auto-resume ring", RING_RESUME},
                                               {"the auto-resume slide", NUMERICSLIDE_RESUME},
                                               {"the status text", TEXT_STATUS},
                                               {"the progress slide", NUMERICSLIDE_PROGRESS}});
    }

    // The editor, opened and resized, then opened again at the size it was
    // left with. Its status text and slide are copies it makes as it opens.
    const auto editor = [] {
        return std::vector<std::pair<const char*, int>>{
            {"New", ApePanel::PICTUREBUTTON_NEW},
            {"Undo", ApePanel::PICTUREBUTTON_UNDO},
            {"Redo", ApePanel::PICTUREBUTTON_REDO},
            {"Back", ApePanel::PICTUREBUTTON_TABLE},
            {"the status text", Progress.textControl},
            {"the progress slide", Progress.sliderControl}};
    };
    ClickCell(1, ColumnOf("Active period"));
    Settle();
    ASSERT_EQ(::Table.panel, Gui.apePanel) << "the editor did not open";
    {
        SCOPED_TRACE("the editor's window");
        ExpectLowerPartFollows(Gui.apePanel, editor());
    }
    const Gaps loaded = GapsOf(Gui.apePanel, editor());
    Drag(Window(Gui.apePanel), 560);
    ClickControl(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
    Settle();
    ASSERT_EQ(::Table.panel, Gui.mainPanel);
    ClickCell(1, ColumnOf("Active period"));
    Settle();
    ASSERT_EQ(::Table.panel, Gui.apePanel);
    EXPECT_EQ(Window(Gui.apePanel)->height(), 560);
    EXPECT_EQ(GapsOf(Gui.apePanel, editor()), loaded)
        << "opened again at the size it was left with";
}
