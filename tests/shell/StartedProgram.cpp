/*
 * Brings the real program up inside the test process and offers shortcuts that read its panels.
 * SetUp must succeed before the readers are used, as they go through the panel handles in Gui and
 * Table. The readers return what the controls hold at that moment, so a test that waits for a
 * worker's change puts them into WaitUntil.
 */
#include "StartedProgram.h"

#include <thread>

#include "GuiRecord.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "Startup.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

void StartedProgramTest::SetUp() {
    static char name[] = "orvane";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(StartUpProgram(1, argv), 0);
    int rows = 0;
    GetNumTableRows(Table.panel, Table.control, rows);
    // Tops the table up to kRows + 1 = 6 rows; a table with one row gets five more.
    if (rows < kRows + 1) {
        InsertTableRows(Table.panel, Table.control, 1, kRows + 1 - rows);
    }
    Measure.runControl = RUN_ACTIVE;
    Gui.abortRequested = 0;
}

void StartedProgramTest::TearDown() {
    StopProgressIndication();
    TearDownProgram();
}

std::string StartedProgramTest::StatusText() {
    std::string text;
    GetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
    return text;
}

int StartedProgramTest::StatusColour() {
    // Stays -1 if the call writes nothing, which keeps a failed read apart from a real 0.
    int colour = -1;
    GetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, colour);
    return colour;
}

int StartedProgramTest::SlideWidth() {
    int width = -1;
    GetCtrlAttribute(Gui.mainPanel, NUMERICSLIDE_PROGRESS, CtrlAttr::Width, width);
    return width;
}

int StartedProgramTest::AbortVisible() {
    int visible = -1;
    GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
    return visible;
}

int StartedProgramTest::CellPicture(int column, int row) {
    int picture = -1;
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), picture);
    return picture;
}

bool StartedProgramTest::WaitUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
