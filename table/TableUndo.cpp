/*
 * Links the configuration table to its undo history: an edit is read back from the table and
 * pushed as a snapshot, and undo or redo writes another snapshot into the table. While the editor
 * holds the table, it shows only the entries that pass its filter, so a push merges them into the
 * whole list and a step filters them out again. After a push or step, Table.undoPosition follows
 * the history and the buttons are dimmed to match.
 */
#include "TableUndo.h"

#include "ApeControl.h"
#include "GuiRecord.h"
#include "SettingsMark.h"
#include "TableCells.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

// Both hooks start as empty functions, not as null, because they are called without a check and
// calling an empty std::function throws.
std::function<void()> TableUpdateApeHook = [] {};
std::function<void()> TableApeCopyUndoRedoButtonStateHook = [] {};

namespace {

ConfigurationHistory History;

// Redo needs a newer snapshot, undo an older one.
void DimUndoRedoButtons() {
    // With 3 snapshots, position 1 dims redo, position 3 dims undo and position 2 neither; an
    // empty history (0 of 0) dims both.
    const int position = History.Position();
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_REDO, CtrlAttr::Dimmed, position <= 1 ? 1 : 0);
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_UNDO, CtrlAttr::Dimmed,
                     position >= History.Count() ? 1 : 0);
    if (EditorHoldsTable()) {
        TableApeCopyUndoRedoButtonStateHook();
    }
}

void ShowStep(bool older) {
    SetCtrlMenuAttribute(Table.panel, Table.control, 2, MenuAttr::Dimmed, 1);
    const bool moved = older ? History.StepOlder() : History.StepNewer();
    Table.undoPosition = History.Position();
    if (moved) {
        const std::shared_ptr<const ConfigurationList> snapshot = History.Current();
        if (EditorHoldsTable()) {
            ConfigurationList subset;
            // Snapshots hold the whole configuration, so the editor's part has to be picked out
            // before it is shown.
            FilterConfigurationList(Ape.filter.Get(), *snapshot, subset);
            Ape.list.Set(subset);
            SetConfigurationListToTable(subset, 1);
            Ape.selectedRow = 0;
            TableUpdateApeHook();
        } else {
            SetConfigurationListToTable(*snapshot, 1);
        }
    }
    DimUndoRedoButtons();
    if (moved) {
        SetWantToSave();
    }
}

}  // namespace

void TableAddUndoRedoStep(int markChanged) {
    History.DropNewer();
    ConfigurationList list;
    GetConfigurationListFromTable(&list);
    if (EditorHoldsTable()) {
        Ape.list.Set(list);
        // Taken before the push, while the previous snapshot is still current; it supplies the
        // entries the editor does not show. Without one, the merge starts from an empty list.
        const std::shared_ptr<const ConfigurationList> whole = History.Current();
        MergeConfigurationLists(Ape.filter.Get(), whole ? *whole : ConfigurationList{}, list);
    }
    History.Push(std::move(list));
    Table.undoPosition = History.Position();
    DimUndoRedoButtons();
    if (markChanged) {
        SetWantToSave();
    }
}

void TableUndoStep() {
    ShowStep(true);
}

void TableRedoStep() {
    ShowStep(false);
}

void TableClearUndoRedoSteps() {
    History.Clear();
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_UNDO, CtrlAttr::Dimmed, 1);
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_REDO, CtrlAttr::Dimmed, 1);
    Table.undoPosition = 0;
}

const ConfigurationList* TableGetLastUndoRedoStep() {
    // The history keeps the list it lends until its next change.
    return History.Current().get();
}

std::shared_ptr<const ConfigurationList> TableGetCurrentConfiguration() {
    return History.Current();
}

int TableSetUserTextVariant(const std::shared_ptr<const ConfigurationList>& shown, int index,
                            int variant) {
    if (!shown || index < 1 || static_cast<std::size_t>(index) > shown->size()) {
        return 0;
    }
    // The copy is changed, not the snapshot, which others may be reading. ReplaceShownEntry checks
    // again under its lock that the snapshot is still the one shown.
    ConfigurationEntry entry = (*shown)[static_cast<std::size_t>(index - 1)];
    entry.userTextVariant = variant;
    return History.ReplaceShownEntry(shown, static_cast<std::size_t>(index - 1), entry) ? 1 : 0;
}
