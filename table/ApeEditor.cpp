// The active-period editor: opening it on one input with its own copy of the
// table, status field and progress slide, the editing row of days and From
// and To times, the Input filter ring, and the return to the main panel.

#include "ApeEditor.h"

#include <string>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "ApeGraph.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "TableCells.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "UiGraph.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

using namespace ApePanel;

constexpr int kSelectedCursorColor = MakeColor(0, 200, 0);
// Filter texts are cut to one character less than this, both on opening and on a ring change, so
// that the two stay comparable.
constexpr std::size_t kFilterLength = 100;

// The editing row: the band behind it, the days, the From and To texts and
// the four time fields.
constexpr int kEditingRow[] = {
    TEXTMSG,           CHECKBOX_MO,         CHECKBOX_TU,     CHECKBOX_WE,      CHECKBOX_TH,
    CHECKBOX_FR,       CHECKBOX_SA,         CHECKBOX_SU,     TEXTMSG_FROM,     TEXTMSG_TO,
    NUMERIC_FROM_HOUR, NUMERIC_FROM_MINUTE, NUMERIC_TO_HOUR, NUMERIC_TO_MINUTE};

// Ties a checkbox to its flag, so that reading and showing the row use the same pairing.
struct DayBox {
    int control;
    int Aps::*flag;
};
constexpr DayBox kDayBoxes[] = {
    {CHECKBOX_MO, &Aps::monday},   {CHECKBOX_TU, &Aps::tuesday}, {CHECKBOX_WE, &Aps::wednesday},
    {CHECKBOX_TH, &Aps::thursday}, {CHECKBOX_FR, &Aps::friday},  {CHECKBOX_SA, &Aps::saturday},
    {CHECKBOX_SU, &Aps::sunday},
};

int Value(int control) {
    int value = 0;
    GetCtrlVal(Gui.apePanel, control, value);
    return value;
}

// The graph's horizontal axis counts hours, so 08:30 lies at 8.5. Cursors 1 and 2 belong to the
// selected entry; a redraw places the other entries' cursors from 3 on while there is a selection.
void PlaceSelectedCursors(const Aps& aps) {
    SetGraphCursor(Gui.apePanel, GRAPH, 1, aps.fromHour + aps.fromMinute / 60.0, 4.0);
    SetGraphCursor(Gui.apePanel, GRAPH, 2, aps.toHour + aps.toMinute / 60.0, 4.0);
}

// A run of edits of one period becomes a single undo step when the operator
// turns to something else.
void RecordPendingChange() {
    if (Ape.modified == 1) {
        TableAddUndoRedoStep(1);
        // Cleared once the step is recorded, so a second call without a new edit adds no empty
        // step.
        Ape.modified = 0;
    }
}

// The editor's table offers only the filter's Input, so its Input column
// shows no ring arrows (in the TS Router edition it keeps them).
void HideInputArrows() {
    if (EDITION == EDITION_TS_ROUTER) {
        return;
    }
    const int column = TableGetColumn("Input");
    if (column < 1) {
        return;
    }
    SetTableCellRangeAttribute(Table.panel, Table.control, MakeRect(1, column, Table.rows + 1, 1),
                               CellAttr::HideRingArrow, 1);
    SetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::HideRingArrow, 1);
}

// The configuration of the system: the undo history's current snapshot.
ConfigurationList CurrentConfiguration() {
    // Without a snapshot the result is an empty list. Callers get their own list and may change it
    // without touching the history.
    const ConfigurationList* current = TableGetLastUndoRedoStep();
    return current != nullptr ? *current : ConfigurationList{};
}

void ShowSubset(const std::string& filter) {
    ConfigurationList subset;
    // Starts from the whole configuration rather than the table, which may hold only one Input's
    // entries. Filtering also translates Ape.selectedRow: the entry in row 7 of the whole list may
    // become row 2 of the subset, and the selection follows it.
    FilterConfigurationList(filter, CurrentConfiguration(), subset);
    Ape.list.Set(subset);
    SetConfigurationListToTable(subset, 1);
    HideInputArrows();
}

void FillInputRing(const std::string& filter) {
    ClearListCtrl(Gui.apePanel, RING);
    // Analyzer and port numbers count from 1 while the vectors count from 0. Both the stated count
    // and the vector's size bound the loop, so a count larger than the vector cannot lead past its
    // end.
    for (int a = 1; a <= Qvx.analyzerCount && a <= static_cast<int>(Qvx.analyzers.size()); ++a) {
        const Analyzer& analyzer = Qvx.analyzers[static_cast<std::size_t>(a - 1)];
        for (int p = 1; p <= analyzer.portCount && p <= static_cast<int>(analyzer.ports.size());
             ++p) {
            if (analyzer.ports[static_cast<std::size_t>(p - 1)].usable) {
                // The filter compares whole strings, so this text must match an entry's Input
                // exactly, as in "A1 P2".
                const std::string text = "A" + std::to_string(a) + " P" + std::to_string(p);
                InsertListItem(Gui.apePanel, RING, -1, text, text);
            }
        }
    }
    // Set last, when the ring has its items again.
    SetCtrlVal(Gui.apePanel, RING, filter);
}

// onApeLine: a minute field at -1 borrows from its hour, at 60 carries into
// it, and both stop at the ends of the day.
void CarryMinutes(int hourControl, int minuteControl) {
    // 08:-1 becomes 07:59 and 08:60 becomes 09:00, while 00:-1 stops at 00:00 and 23:60 at 23:59.
    // Other minutes are left alone.
    const int hour = Value(hourControl);
    const int minute = Value(minuteControl);
    if (minute == -1) {
        if (hour > 0) {
            SetCtrlVal(Gui.apePanel, hourControl, hour - 1);
            SetCtrlVal(Gui.apePanel, minuteControl, 59);
        } else {
            SetCtrlVal(Gui.apePanel, minuteControl, 0);
        }
    } else if (minute == 60) {
        if (hour < 23) {
            SetCtrlVal(Gui.apePanel, hourControl, hour + 1);
            SetCtrlVal(Gui.apePanel, minuteControl, 0);
        } else {
            SetCtrlVal(Gui.apePanel, minuteControl, 59);
        }
    }
}

}  // namespace

// On entry Ape.selectedRow still counts rows of the main table. It is used to read the Input
// before ShowSubset turns it into a row of the subset, so that order must be kept.
void StartApe() {
    Ape.modified = 0;
    // From here on, code that goes through Table works on the editor's copy. The new control's
    // number is kept in Table.control, where onApeQuit finds it to discard the copy.
    Table.panel = Gui.apePanel;
    Table.control =
        DuplicateCtrl(Gui.mainPanel, TABLE_CONFIGURATION, Gui.apePanel, kApeTableTop, 5);
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Height, kApeTableHeight);
    Progress.panel = Gui.apePanel;
    Progress.sliderControl =
        DuplicateCtrl(Gui.mainPanel, NUMERICSLIDE_PROGRESS, Gui.apePanel, kProgressSlideTop, 286);
    Progress.textControl =
        DuplicateCtrl(Gui.mainPanel, TEXT_STATUS, Gui.apePanel, kStatusTextTop, 286);
    Table.activeCell = MakePoint(0, 0);

    std::string filter;
    // In the TS Router edition the filter stays empty, which shows all entries.
    if (EDITION != EDITION_TS_ROUTER) {
        GetTableCellVal(Table.panel, Table.control,
                        MakePoint(TableGetColumn("Input"), Ape.selectedRow), filter);
    }
    if (filter.size() >= kFilterLength) {
        filter.resize(kFilterLength - 1);
    }
    Ape.filter.Set(filter);
    ShowSubset(filter);
    ApeCopyUndoRedoButtonState();
    FillInputRing(filter);
    SetTablePanelTopmost();
}

void SetApeRow() {
    // Has to come first: UpdateApe below may mark a change for the new row, and edits of two
    // entries would then share one undo step.
    RecordPendingChange();
    Aps aps;
    if (Ape.selectedRow >= 1) {
        std::string text;
        GetTableCellVal(Table.panel, Table.control,
                        MakePoint(TableGetColumn("Active period"), Ape.selectedRow), text);
        StringToAps(text, &aps);
    }
    // Without a selection a default period goes into the controls, which UpdateApe then hides.
    SetApsToPanel(aps);
    SetCursorAttribute(Gui.apePanel, GRAPH, 1, CursorAttr::Color, kSelectedCursorColor);
    SetCursorAttribute(Gui.apePanel, GRAPH, 2, CursorAttr::Color, kSelectedCursorColor);
    // Reads the controls back and rewrites the cell, so selecting a row can itself change it: a
    // period without any day is stored with all seven, and that counts as a pending change.
    UpdateApe();
}

// Carries the editing row into the table and then to the graph. It takes the period from the
// controls, so they must be up to date before the call.
void UpdateApe() {
    const bool selected = Ape.selectedRow != 0;
    for (const int control : kEditingRow) {
        SetCtrlAttribute(Gui.apePanel, control, CtrlAttr::Visible, selected ? 1 : 0);
    }
    if (selected) {
        Aps aps;
        GetApsFromPanel(&aps);
        const std::string text = ApsToString(aps);
        const Point cell = MakePoint(TableGetColumn("Active period"), Ape.selectedRow);
        std::string old;
        // The old text is fetched before the cell is overwritten, because only a real difference
        // marks a change. The undo step itself waits for RecordPendingChange.
        GetTableCellVal(Table.panel, Table.control, cell, old);
        SetTableCellVal(Table.panel, Table.control, cell, text);
        if (text != old) {
            Ape.modified = 1;
        }
        // Placed from the corrected period, so the cursors may show 00:00 and 23:59 while the
        // fields still hold an inverted window.
        PlaceSelectedCursors(aps);
    }
    CheckTable();
    // A redraw reads the entries back from the table, so the cell must have been written by now.
    UpdateGraph();
}

void GetApsFromPanel(Aps* aps) {
    bool anyDay = false;
    for (const DayBox& box : kDayBoxes) {
        aps->*box.flag = Value(box.control) != 0 ? 1 : 0;
        anyDay = anyDay || aps->*box.flag != 0;
    }
    if (!anyDay) {
        for (const DayBox& box : kDayBoxes) {
            aps->*box.flag = 1;
        }
    }
    aps->fromHour = Value(NUMERIC_FROM_HOUR);
    aps->fromMinute = Value(NUMERIC_FROM_MINUTE);
    aps->toHour = Value(NUMERIC_TO_HOUR);
    aps->toMinute = Value(NUMERIC_TO_MINUTE);
    // 18:00 to 06:00 compares 1080 with 360 and becomes 00:00-23:59. Equal times are kept as a
    // window of one minute.
    if (aps->fromHour * 60 + aps->fromMinute > aps->toHour * 60 + aps->toMinute) {
        aps->fromHour = 0;
        aps->fromMinute = 0;
        aps->toHour = 23;
        aps->toMinute = 59;
    }
}

// Shows the period as given; corrections are made only when GetApsFromPanel reads it back.
void SetApsToPanel(Aps aps) {
    for (const DayBox& box : kDayBoxes) {
        SetCtrlVal(Gui.apePanel, box.control, aps.*box.flag != 0 ? 1 : 0);
    }
    SetCtrlVal(Gui.apePanel, NUMERIC_FROM_HOUR, aps.fromHour);
    SetCtrlVal(Gui.apePanel, NUMERIC_FROM_MINUTE, aps.fromMinute);
    SetCtrlVal(Gui.apePanel, NUMERIC_TO_HOUR, aps.toHour);
    SetCtrlVal(Gui.apePanel, NUMERIC_TO_MINUTE, aps.toMinute);
    PlaceSelectedCursors(aps);
}

void ApeCopyUndoRedoButtonState() {
    int dimmed = 0;
    // Both panels have a control of this name. The leading :: picks the main panel's, since the
    // using directive above makes the bare name ambiguous.
    GetCtrlAttribute(Gui.mainPanel, ::PICTUREBUTTON_UNDO, CtrlAttr::Dimmed, dimmed);
    SetCtrlAttribute(Gui.apePanel, ApePanel::PICTUREBUTTON_UNDO, CtrlAttr::Dimmed, dimmed);
    // Reset so that the Undo button's state cannot carry over to Redo if the next call writes
    // nothing.
    dimmed = 0;
    GetCtrlAttribute(Gui.mainPanel, ::PICTUREBUTTON_REDO, CtrlAttr::Dimmed, dimmed);
    SetCtrlAttribute(Gui.apePanel, ApePanel::PICTUREBUTTON_REDO, CtrlAttr::Dimmed, dimmed);
}

int onApeLine(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_VAL_CHANGED) {
        // Both times are settled before UpdateApe reads them; otherwise a passing value such as
        // 08:60 would be written into the cell.
        CarryMinutes(NUMERIC_FROM_HOUR, NUMERIC_FROM_MINUTE);
        CarryMinutes(NUMERIC_TO_HOUR, NUMERIC_TO_MINUTE);
        UpdateApe();
    }
    return 0;
}

int onApeFilter(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    std::string value;
    GetCtrlVal(panel, control, value);
    if (value.size() >= kFilterLength) {
        value.resize(kFilterLength - 1);
    }
    // Choosing the same Input again keeps the selection and any pending change.
    if (value == Ape.filter.Get()) {
        return 0;
    }
    // A redraw works with the table and the selection, both of which change below.
    WaitForApeDraw();
    // ShowSubset refills the table from the undo history, so a pending edit has to be recorded
    // before that or it would be lost.
    RecordPendingChange();
    Ape.filter.Set(value);
    // Row numbers of the old subset mean nothing in the new one. Zero also makes UpdateApe hide
    // the editing row.
    Ape.selectedRow = 0;
    ShowSubset(value);
    UpdateApe();
    return 0;
}

int onApeQuit(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    // Guards the hand-back below, which discards whatever Table and Progress name and so must run
    // only while they name the editor's copies.
    if (event != EVENT_COMMIT || !EditorHoldsTable()) {
        return 0;
    }
    // A redraw reads the editor's table, which is about to go.
    WaitForApeDraw();
    Ape.selectedRow = 0;
    // Recorded while Table still names the editor's copy, and before the main table is refilled
    // from the history further down.
    RecordPendingChange();
    // The copy's number exists only in Table.control, so it is discarded before that field is
    // pointed back at the main table. The progress controls follow the same order.
    DiscardCtrl(Gui.apePanel, Table.control);
    Table.control = TABLE_CONFIGURATION;
    Table.panel = Gui.mainPanel;
    DiscardCtrl(Gui.apePanel, Progress.sliderControl);
    DiscardCtrl(Gui.apePanel, Progress.textControl);
    Progress.sliderControl = NUMERICSLIDE_PROGRESS;
    Progress.textControl = TEXT_STATUS;
    Progress.panel = Gui.mainPanel;
    // The edits were made in the copy, so the main table is filled anew with the whole
    // configuration, not just the filtered Input.
    SetConfigurationListToTable(CurrentConfiguration(), 1);
    SetTablePanelTopmost();
    CheckTable();
    return 0;
}

// Only registers and assigns; the editor's panel and table stay untouched until StartApe.
void InstallApeEditor() {
    RegisterCtrlCallback("onApeQuit", onApeQuit);
    RegisterCtrlCallback("onApeFilter", onApeFilter);
    RegisterCtrlCallback("onApeLine", onApeLine);
    RegisterCtrlCallback("onApeGraph", onApeGraph);
    // The table calls these only while the editor is open.
    TableUpdateGraphHook = UpdateGraph;
    TableUpdateApeHook = UpdateApe;
    TableApeCopyUndoRedoButtonStateHook = ApeCopyUndoRedoButtonState;
}
