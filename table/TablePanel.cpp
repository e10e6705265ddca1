#include "TablePanel.h"

#include <mutex>

#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "TableCells.h"
#include "TableControl.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

void (*SetGuiAsMainStateHook)() = [] {};
MenuItemCallback TableCopyMenuHook = [](int, int, int, void*) {};
MenuItemCallback TablePasteMenuHook = [](int, int, int, void*) {};
MenuItemCallback TablePastePresetMenuHook = [](int, int, int, void*) {};

void SetGuiAsMainState() {
    SetGuiAsMainStateHook();
}

namespace {

struct DimmedButton {
    int DimmStructure::*flag;
    int mainControl;
    int editorControl;  // 0: the main panel's number on either panel
};

// In the order they are dimmed and restored. While the editor holds the
// table, the buttons it has no copy of are addressed by their main-panel
// numbers on the editor's panel, where they name other controls or none;
// those stay as they are there: the editor's filter ring is left usable.
constexpr DimmedButton kButtons[] = {
    {&DimmStructure::newDimmed, PICTUREBUTTON_NEW, ApePanel::PICTUREBUTTON_NEW},
    {&DimmStructure::undoDimmed, PICTUREBUTTON_UNDO, ApePanel::PICTUREBUTTON_UNDO},
    {&DimmStructure::redoDimmed, PICTUREBUTTON_REDO, ApePanel::PICTUREBUTTON_REDO},
    {&DimmStructure::tableDimmed, PICTUREBUTTON_TABLE, ApePanel::PICTUREBUTTON_TABLE},
    {&DimmStructure::runDimmed, PICTUREBUTTON_RUN, 0},
    {&DimmStructure::connectDimmed, PICTUREBUTTON_SET_QVX, 0},
    {&DimmStructure::loadDimmed, PICTUREBUTTON_LOAD, 0},
    {&DimmStructure::saveDimmed, PICTUREBUTTON_SAVE, 0},
    {&DimmStructure::pauseDimmed, PICTUREBUTTON_PAUSE, 0},
};

// The panel and control of a button: the editor's own copy when the editor
// held the table at the dimming, else the main panel's button (also for the
// buttons the editor has no copy of, which stay on the hidden main panel).
Point ButtonOf(const DimmedButton& button, int tablePanel) {
    if (Gui.apePanel != 0 && tablePanel == Gui.apePanel && button.editorControl != 0) {
        return MakePoint(Gui.apePanel, button.editorControl);
    }
    return MakePoint(Gui.mainPanel, button.mainControl);
}

}  // namespace

DimmStructure DimmAllAvailable() {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    DimmStructure record;
    record.panel = Table.panel;
    for (const DimmedButton& button : kButtons) {
        const Point at = ButtonOf(button, record.panel);
        int dimmed = 1;
        GetCtrlAttribute(at.x, at.y, CtrlAttr::Dimmed, dimmed);
        record.*button.flag = dimmed == 0 ? 1 : 0;
        if (dimmed == 0) {
            SetCtrlAttribute(at.x, at.y, CtrlAttr::Dimmed, 1);
        }
    }
    return record;
}

void RestoreDimmStructure(DimmStructure record) {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    for (const DimmedButton& button : kButtons) {
        if (record.*button.flag == 1) {
            const Point at = ButtonOf(button, record.panel);
            SetCtrlAttribute(at.x, at.y, CtrlAttr::Dimmed, 0);
        }
    }
}

void SetTablePanelTopmost() {
    int window = 0;
    if (GetPanelAttribute(Table.panel, PanelAttr::WindowHandle, window) == UI_OK) {
        Main.windowHandle = window;
    }
    // The panel of the table is shown and the other of the pair (the main
    // window and the editor) hidden, whichever is active: the active panel
    // follows the window's focus as the view reports it, and a focus that
    // comes late names the window just hidden. Hiding "the active one" then
    // left the editor on the screen with the main window hidden behind it,
    // and the editor's own late focus hid it too: no window at all.
    const int other = Table.panel == Gui.apePanel ? Gui.mainPanel : Gui.apePanel;
    DisplayPanel(Table.panel);
    if (other != Table.panel && other > 0) {
        HidePanel(other);
    }
}
