#pragma once

// The undo history of the configuration table: at most 100 snapshots of the
// whole table, newest first. The snapshot at Table.undoPosition is the
// configuration of the system.

// Snapshots the table and pushes the snapshot (newer snapshots dropped
// first); markChanged non-zero also marks the settings as changed.
void TableAddUndoRedoStep(int markChanged);
void TableUndoStep();
void TableRedoStep();
void TableClearUndoRedoSteps();
