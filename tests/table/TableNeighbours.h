#pragma once

// Stand-ins for the table check and the undo history while the table is
// tested on its own: they record the calls, and the current configuration is
// whatever the test puts here.

#include <optional>

#include "ConfigurationEntry.h"

struct TableNeighbourCalls {
    int checkTable = 0;
    int undoSteps = 0;
};

extern TableNeighbourCalls NeighbourCalls;
// What TableGetLastUndoRedoStep lends; none before the first step.
extern std::optional<ConfigurationList> CurrentSnapshot;
