// The user-interface model under the load of a running measurement table:
// 30 columns of 1000 rows set cell by cell from a worker thread while a view
// reads the changes every 16 ms, and the model half of a view's refresh
// after 1000 changed cells.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "UiResource.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

constexpr int kColumns = 30;
constexpr int kRows = 1000;
constexpr int kTable = 2;

const ColumnResource kNoColumns[] = {{.cellType = CELL_PICTURE, .width = 20}};
const ControlResource kControls[] = {{.constant = kTable,
                                      .id = 1,
                                      .kind = CtrlKind::Table,
                                      .name = "TABLE",
                                      .geometry = {0, 0, 600, 990},
                                      .columns = kNoColumns}};
const PanelResource kPanels[] = {{.constant = 1, .name = "PANEL", .controls = kControls}};

// The table of a running measurement: a picture column and 29 result
// columns, 1000 rows.
int LoadTable() {
    static const int panel = [] {
        RegisterPanelResources(ResourceFile{.name = "bench.uir", .panels = kPanels});
        const int p = LoadPanel(0, "bench.uir", 1);
        InsertTableColumns(p, kTable, -1, kColumns - 1, CELL_NUMERIC);
        InsertTableRows(p, kTable, -1, kRows);
        return p;
    }();
    return panel;
}

// Stands for the view: reads what changed every 16 ms.
class ViewReader {
  public:
    ViewReader() : thread_([this] { Run(); }) {}
    ~ViewReader() {
        running_ = false;
        thread_.join();
    }
    ViewReader(const ViewReader&) = delete;
    ViewReader& operator=(const ViewReader&) = delete;

  private:
    void Run() {
        std::uint64_t since = 0;
        ViewChanges changes;
        while (running_) {
            ReadViewChanges(since, changes);
            since = changes.serial;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    std::atomic<bool> running_{true};
    std::thread thread_;
};

// One SetTableCellVal per iteration, walking the 30 x 1000 cells, on a
// worker thread while the view reads. Every 64th call is timed alone for
// the median and the 99th percentile of a single call.
void BM_SetCellWhileTheViewReads(benchmark::State& state) {
    const int panel = LoadTable();
    std::vector<double> samples;
    samples.reserve(1 << 16);
    std::uint64_t calls = 0;
    {
        ViewReader view;
        std::thread worker([&] {
            for (auto _ : state) {
                const int cell = static_cast<int>(calls % (kColumns * kRows));
                const Point at = MakePoint(cell % kColumns + 1, cell / kColumns + 1);
                if ((calls & 63) == 0 && samples.size() < samples.capacity()) {
                    const auto start = std::chrono::steady_clock::now();
                    SetTableCellVal(panel, kTable, at, static_cast<double>(calls));
                    const auto end = std::chrono::steady_clock::now();
                    samples.push_back(
                        std::chrono::duration<double, std::nano>(end - start).count());
                } else {
                    SetTableCellVal(panel, kTable, at, static_cast<double>(calls));
                }
                ++calls;
            }
        });
        worker.join();
    }
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["call_p50_ns"] = samples[samples.size() / 2];
        state.counters["call_p99_ns"] = samples[samples.size() * 99 / 100];
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}
BENCHMARK(BM_SetCellWhileTheViewReads)->Repetitions(5)->ReportAggregatesOnly(true);

// The model half of a view's refresh: what 1000 changed cells cost to read.
void BM_ReadChangesOf1000Cells(benchmark::State& state) {
    const int panel = LoadTable();
    ViewChanges changes;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::uint64_t since = GetChangeSerial();
        ++round;
        for (int i = 0; i < 1000; ++i) {
            // One column of a row after another, as measurement rows fill.
            SetTableCellVal(panel, kTable, MakePoint(i % 29 + 2, (i * 7 + round) % kRows + 1),
                            i * 0.5 + round);
        }
        state.ResumeTiming();
        ReadViewChanges(since, changes);
        benchmark::DoNotOptimize(changes);
    }
    std::size_t cells = 0;
    for (const PanelSnapshot& p : changes.changedPanels) {
        for (const ControlSnapshot& c : p.changedControls) {
            cells += c.table ? c.table->cells.size() : 0;
        }
    }
    state.counters["cells_read"] = static_cast<double>(cells);
}
BENCHMARK(BM_ReadChangesOf1000Cells)->Unit(benchmark::kMicrosecond);

// Four measurement threads writing at once, each its own rows.
void BM_SetCellFromFourThreads(benchmark::State& state) {
    const int panel = LoadTable();
    const int thread = state.thread_index();
    int i = 0;
    for (auto _ : state) {
        const int row = (i / kColumns) % (kRows / 4) * 4 + thread + 1;
        SetTableCellVal(panel, kTable, MakePoint(i % kColumns + 1, row), static_cast<double>(i));
        ++i;
    }
}
BENCHMARK(BM_SetCellFromFourThreads)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
