// One edit of a configuration table of 1000 entries in the DVB-T2 edition,
// as the table callback runs it: the whole table read into entries, the
// check, and the undo step that reads the table again and stores the
// snapshot. Also the memory that 100 such snapshots hold together.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "ApeControl.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kEntries = 1000;
constexpr double kMegabyte = 1024.0 * 1024.0;

// Eight analyzers of four DVB-T2 ports and one monitoring configuration.
void FillInstrument() {
    Qvx.agentAddress = "127.0.0.2";
    Qvx.community = "private";
    Qvx.analyzerCount = kMaxAnalyzers;
    for (Analyzer& analyzer : Qvx.analyzers) {
        analyzer.portCount = kMaxPorts;
        for (AnalyzerPort& port : analyzer.ports) {
            port.usable = 1;
            port.capability[CAP_DVBT2] = 1;
            port.type = 14;
        }
    }
    Qvx.monitorConfigurations = {MonitorConfiguration{"Standard", {}}};
}

// Valid entries spread over the 32 inputs, every one its own channel.
ConfigurationList Entries() {
    ConfigurationList list;
    for (int i = 0; i < kEntries; ++i) {
        ConfigurationEntry entry;
        entry.row = i + 1;
        entry.alias = "entry" + std::to_string(i + 1);
        entry.activePeriod = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
        entry.monitorConfiguration = "Standard";
        entry.input = "A" + std::to_string(i / 4 % 8 + 1) + " P" + std::to_string(i % 4 + 1);
        entry.inputMode = "DVBT2";
        entry.measurementTime = 60;
        entry.additionalCyclesOnError = 1;
        entry.frequency = 174.0 + i;
        entry.dvbt2Bandwidth = "8 MHz";
        entry.dvbt2FrequencyOffset = "No offset";
        entry.dvbt2Preselector = "Off";
        list.push_back(entry);
    }
    return list;
}

bool SetUpTable() {
    static bool done = false;
    if (done) {
        return true;
    }
    RegisterOrvanePanelResources();
    Gui.mainPanel = LoadPanel(0, "gui.uir", PANEL_MAIN);
    if (Gui.mainPanel <= 0) {
        return false;
    }
    Init_ProgressControl();
    Init_ApeControl();
    FillInstrument();
    Init_TableControl();
    SetConfigurationListToTable(Entries(), 1);
    done = Table.rows == kEntries;
    return done;
}

// The operator changes one alias; the callback reads, checks and snapshots.
void EditCycle(int edit) {
    const int row = edit % kEntries + 1;
    SetTableCellVal(Table.panel, Table.control, MakePoint(3, row), "edit" + std::to_string(edit));
    ConfigurationList list;
    GetConfigurationListFromTable(&list);
    benchmark::DoNotOptimize(list.data());
    CheckTable();
    TableAddUndoRedoStep(1);
}

void TableEditCycle(benchmark::State& state) {
    if (!SetUpTable()) {
        state.SkipWithError("the table could not be set up");
        return;
    }
    int edit = 0;
    for (auto _ : state) {
        EditCycle(edit++);
    }
    if (Main.state != STATE_READY) {
        state.SkipWithError("the edited table did not check as ready");
    }
}
BENCHMARK(TableEditCycle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The heap that a full history of 100 edits of the table holds, beyond the
// table itself.
void UndoHistoryMemory(benchmark::State& state) {
    if (!SetUpTable()) {
        state.SkipWithError("the table could not be set up");
        return;
    }
    double megabytes = 0.0;
    for (auto _ : state) {
        TableClearUndoRedoSteps();
        const std::size_t before = mallinfo2().uordblks;
        for (int edit = 0; edit < kUndoHistoryLength; ++edit) {
            EditCycle(edit);
        }
        megabytes = static_cast<double>(mallinfo2().uordblks - before) / kMegabyte;
    }
    state.counters["history_MB"] = megabytes;
    state.counters["snapshots"] = Table.undoPosition == 1 ? kUndoHistoryLength : 0;
}
BENCHMARK(UndoHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
