#pragma once

// Decides whether the table in use can be run: colours the offending cells,
// writes one status text and sets Main.state.
//
// The checks themselves work on a configuration list and on the few other
// values they read (CheckConfigurationList); CheckTable reads the rows and
// those values, runs the checks and applies their outcome to the panels.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"

// Reads every row, runs the edition's checks, paints and reports the result.
void CheckTable();

// Whether a save of the table in use, errors and all, loads back as it
// stands; its errors come back with it.
bool TableFitsSettingsFile();

// The active-period editor redraws its week graph after every check of its
// table; until it installs its own, nothing is redrawn.
extern std::function<void()> TableUpdateGraphHook;

// What the checks read besides the entries.
struct TableCheckInputs {
    int offlineMode = 0;
    std::string routerType;        // Router.type
    int routerAnalyzerIndex = -1;  // Router.analyzerIndex, 0-based, -1 none
    std::string instrumentAddress;
    std::string instrumentCommunity;
    std::string routerAddress;
    std::string routerCommunity;
    // Offline mode: the texts of the analyzer MAC fields 1..8.
    std::array<std::string, 8> analyzerMacTexts;
    // IP edition: the IP-to-ASI transcoding ring of analyzer a, IP input p.
    std::array<std::array<std::string, 4>, 8> ipTranscoding;
};

// One colour that the check paints: a cell's background or its button
// colour (row and column of the table in use), or the background of a
// main-panel field (control).
enum class CheckMarkKind { CellBackground, CellButton, Field };

struct CheckMark {
    CheckMarkKind kind = CheckMarkKind::CellBackground;
    int row = 0;
    int column = 0;
    int control = 0;
    int colour = 0;
    friend bool operator==(const CheckMark&, const CheckMark&) = default;
};

struct TableCheckResult {
    std::string message;  // the status text; empty only when ready without notice
    bool error = false;   // the table cannot be run
    bool notice = false;  // ready, with the only-active notice
    // In the order they are to be painted; a later mark of the same place
    // wins.
    std::vector<CheckMark> marks;
};

// The edition's checks, in their order, over the entries (as read from the
// table: row 1..N) with the other values they read.
TableCheckResult CheckConfigurationList(const ConfigurationList& entries,
                                        const TableCheckInputs& inputs);
