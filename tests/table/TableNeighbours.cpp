/*
 * Counts check and undo calls and lends a pointer into CurrentSnapshot itself, or null while that
 * is empty.
 */
#include "TableNeighbours.h"

#include "TableCheck.h"
#include "TableUndo.h"

TableNeighbourCalls NeighbourCalls;
std::optional<ConfigurationList> CurrentSnapshot;

void CheckTable() {
    ++NeighbourCalls.checkTable;
}

void TableAddUndoRedoStep(int) {
    ++NeighbourCalls.undoSteps;
}

const ConfigurationList* TableGetLastUndoRedoStep() {
    return CurrentSnapshot ? &*CurrentSnapshot : nullptr;
}
