// The Qt view under the load of a running measurement table: a worker sets
// 30 columns of 1000 rows cell by cell while the view refreshes every 16 ms
// (the time of a model call and of a refresh with its repaint), and a
// refresh with its repaint after 1000 changed cells.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "QtView.h"
#include "UiResource.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

constexpr int kColumns = 30;
constexpr int kRows = 1000;
constexpr int kTable = 2;

using Clock = std::chrono::steady_clock;

const ColumnResource kPictureColumn[] = {{.cellType = CELL_PICTURE, .width = 20}};
const ControlResource kControls[] = {{.constant = kTable,
                                      .id = 1,
                                      .kind = CtrlKind::Table,
                                      .name = "TABLE",
                                      .labelVisible = false,
                                      .geometry = {5, 5, 600, 990},
                                      .columns = kPictureColumn,
                                      .columnLabelsHeight = 50}};
const PanelResource kPanels[] = {
    {.constant = 1, .name = "PANEL", .geometry = {0, 0, 610, 1000}, .controls = kControls}};

QtView* view = nullptr;

// The table of a running measurement, shown: a picture column and 29
// result columns, 1000 rows.
int ShownTable() {
    static const int panel = [] {
        RegisterPanelResources(ResourceFile{.name = "viewbench.uir", .panels = kPanels});
        const int p = LoadPanel(0, "viewbench.uir", 1);
        InsertTableColumns(p, kTable, -1, kColumns - 1, CELL_NUMERIC);
        for (int column = 2; column <= kColumns; ++column) {
            SetTableColumnAttribute(p, kTable, column, ColumnAttr::Width, 33);
        }
        InsertTableRows(p, kTable, -1, kRows);
        SetTableCellRangeAttribute(p, kTable, MakeRect(1, 2, TO_EDGE, TO_EDGE), CellAttr::Precision,
                                   1);
        DisplayPanel(p);
        view->Refresh();
        QCoreApplication::processEvents();
        return p;
    }();
    return panel;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The refresh and the repaint it causes, as the operator waits for them;
// the repaint's share goes to `paintMs`.
double TimedRefreshMs(QWidget* window, std::vector<double>& paintMs) {
    const auto start = Clock::now();
    view->Refresh();
    const auto painting = Clock::now();
    window->repaint();
    paintMs.push_back(MsSince(painting));
    return MsSince(start);
}

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * (samples.size() - 1))];
}

// One iteration: a worker sets every cell of the 30 x 1000 table once,
// while the main thread refreshes the view every 16 ms. Every 8th call is
// timed alone.
void BM_SetCellsWhileTheViewRefreshes(benchmark::State& state) {
    const int panel = ShownTable();
    QWidget* window = view->PanelWidget(panel);
    std::vector<double> calls;
    std::vector<double> refreshes;
    std::vector<double> paints;
    std::uint64_t round = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < kColumns * kRows; ++i) {
                const Point cell = MakePoint(i % kColumns + 1, i / kColumns + 1);
                const double value = static_cast<double>(round * 7 + i % 97);
                if (cell.x == 1) {
                    continue;  // the picture column
                }
                if ((i & 7) == 0) {
                    const auto start = Clock::now();
                    SetTableCellVal(panel, kTable, cell, value);
                    calls.push_back(
                        std::chrono::duration<double, std::nano>(Clock::now() - start).count());
                } else {
                    SetTableCellVal(panel, kTable, cell, value);
                }
            }
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            refreshes.push_back(TimedRefreshMs(window, paints));
        }
        worker.join();
        refreshes.push_back(TimedRefreshMs(window, paints));
        ++round;
    }
    QCoreApplication::processEvents();
    state.counters["call_p50_ns"] = Percentile(calls, 0.5);
    state.counters["call_p99_ns"] = Percentile(calls, 0.99);
    state.counters["refresh_p50_ms"] = Percentile(refreshes, 0.5);
    state.counters["refresh_p90_ms"] = Percentile(refreshes, 0.9);
    state.counters["refresh_max_ms"] = Percentile(refreshes, 1.0);
    state.counters["paint_p50_ms"] = Percentile(paints, 0.5);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (kColumns - 1) * kRows);
}
BENCHMARK(BM_SetCellsWhileTheViewRefreshes)->Unit(benchmark::kMillisecond)->Iterations(20);

// 1000 cells changed in the rows the window shows (the worst case: every
// one of them is repainted), then one refresh with its repaint.
void BM_RefreshAfter1000ChangedCells(benchmark::State& state) {
    const int panel = ShownTable();
    QWidget* window = view->PanelWidget(panel);
    int round = 0;
    std::vector<double> refreshes;
    std::vector<double> paints;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const Point cell = MakePoint(i % (kColumns - 1) + 2, i / (kColumns - 1) % 30 + 1);
            SetTableCellVal(panel, kTable, cell, i * 0.5 + round);
        }
        ++round;
        const double ms = TimedRefreshMs(window, paints);
        refreshes.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    QCoreApplication::processEvents();
    state.counters["refresh_p50_ms"] = Percentile(refreshes, 0.5);
    state.counters["refresh_max_ms"] = Percentile(refreshes, 1.0);
    state.counters["paint_p50_ms"] = Percentile(paints, 0.5);
}
BENCHMARK(BM_RefreshAfter1000ChangedCells)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QtView qtView(argc, argv);
    view = &qtView;
    AttachUserInterfaceView(view);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AttachUserInterfaceView(nullptr);
    view = nullptr;
    return 0;
}
