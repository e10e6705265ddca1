#pragma once

// What the engine's own files share: the colours of the row marks, the
// cells of the table in use, and the return to the configuration table.

#include "ConfigurationEntry.h"
#include "MeasureThreadContext.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UiTypes.h"

// The alias cell of the entry being worked on, and of an entry whose thread
// has ended.
inline constexpr int kWorkingColour = MakeColor(0, 255, 33);
inline constexpr int kEndedColour = MakeColor(255, 220, 220);
inline constexpr int kProgressColour = MakeColor(220, 255, 220);
inline constexpr int kAlarmColour = MakeColor(255, 50, 50);
inline constexpr int kWhiteColour = MakeColor(255, 255, 255);
// No log entry kept.
inline constexpr int kNoLogClass = 5;

inline Point EngineCell(int column, int row) {
    return MakePoint(column, row);
}
inline void SetCellPicture(int column, int row, int picture) {
    SetTableCellVal(Table.panel, Table.control, EngineCell(column, row), picture);
}
inline void SetCellDimmed(int column, int row, int dimmed) {
    SetTableCellAttribute(Table.panel, Table.control, EngineCell(column, row), CellAttr::Dimmed,
                          dimmed);
}
inline void SetCellColour(int column, int row, int colour) {
    SetTableCellAttribute(Table.panel, Table.control, EngineCell(column, row),
                          CellAttr::TextBgColor, colour);
}
// The cells of the row from column 2 to the last.
inline void SetRowCellsDimmed(int row, int dimmed) {
    SetTableCellRangeAttribute(Table.panel, Table.control, MakeRect(row, 2, 1, TO_EDGE),
                               CellAttr::Dimmed, dimmed);
}

// The last thread's end (and a start that made no thread): the
// configuration table, STATE_READY, no tool tip, the recovery status 0 and
// the host-software registry information without entries.
void ReturnToConfigurationTable();

// The thread moves on: its alias cell white, the next entry, after the last
// the end of the pass.
void MeasureThreadAdvance(MeasureThreadContext* context);

// The analyzer port record of the entry in the thread's instrument copy;
// null when the entry names none.
const AnalyzerPort* EntryPortRecord(const QvxInstrument& instrument,
                                    const ConfigurationEntry& entry);
