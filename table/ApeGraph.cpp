// The week graph: the grid of the editor's entries, drawn as seven intensity
// plots with a colour map that tells the count of active entries, conflicts
// and the selected entry apart, and the coalesced redraw requests.

#include "ApeGraph.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "Clock.h"
#include "GuiRecord.h"
#include "TableControl.h"
#include "UiGraph.h"
#include "UserInterface.h"
#include "ape.h"

namespace {

constexpr int kOtherCursorColor = MakeColor(0, 0, 200);
constexpr int kCursorPointStyle = 12;
constexpr int kAboveMapColor = MakeColor(255, 220, 220);

// Guards redrawHook, which may be replaced on one thread while another redraws.
std::mutex hookMutex;
std::function<void()> redrawHook;

void PlaceCursor(int panel, int cursor, int hour, int minute, int color) {
    SetCursorAttribute(panel, ApePanel::GRAPH, cursor, CursorAttr::Color, color);
    SetCursorAttribute(panel, ApePanel::GRAPH, cursor, CursorAttr::PointStyle, kCursorPointStyle);
    SetCursorAttribute(panel, ApePanel::GRAPH, cursor, CursorAttr::Style, CURSOR_VERTICAL_LINE);
    SetCursorAttribute(panel, ApePanel::GRAPH, cursor, CursorAttr::Movable, 0);
    SetGraphCursor(panel, ApePanel::GRAPH, cursor, hour + minute / 60.0, 4.0);
}

void RedrawOnce() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(hookMutex);
        // Copied under the lock but called after its release, so the hook may itself call
        // SetApeRedrawHook without a deadlock.
        hook = redrawHook;
    }
    if (hook) {
        hook();
    }

    ConfigurationList rows;
    GetConfigurationListFromTable(&rows);
    Ape.list.Set(std::move(rows));
    // The snapshot stays whole while this redraw reads it, whatever another
    // thread puts into Ape.list meanwhile.
    const std::shared_ptr<const ConfigurationList> entries = Ape.list.Get();
    const int n = static_cast<int>(entries->size());
    int selected = Ape.selectedRow;
    // The table may have fewer rows than the selection assumes; such a selection counts as none.
    if (selected < 1 || selected > n) {
        selected = 0;
    }

    const ApeWeekGrid grid = BuildApeWeekGrid(*entries, selected, EDITION);
    const int panel = Gui.apePanel;
    // Each entry needs two cursors, and two remain for an empty table. With three entries and the
    // second selected there are six: 1 and 2 are left to the selected entry, the first entry takes
    // 3 and 4, the third 5 and 6.
    SetCtrlAttribute(panel, ApePanel::GRAPH, CtrlAttr::NumCursors, n == 0 ? 2 : 2 * n);
    int cursor = selected != 0 ? 3 : 1;
    for (int i = 1; i <= n; ++i) {
        if (i == selected) {
            continue;
        }
        const Aps& aps = (*entries)[static_cast<std::size_t>(i - 1)].aps;
        PlaceCursor(panel, cursor, aps.fromHour, aps.fromMinute, kOtherCursorColor);
        PlaceCursor(panel, cursor + 1, aps.toHour, aps.toMinute, kOtherCursorColor);
        cursor += 2;
    }

    const double m = grid.mostActive;
    // The steps of 10000 keep the bands apart. With m at 3 the values are 0, 1, 3, 10002, 10003,
    // 20001, 20003, 30002 and 30003, matched by position to the colours set in Init_ApeControl.
    const double values[9] = {0, 1, m, 10002, m + 10000, 20001, m + 20000, 30002, m + 30000};
    std::vector<ColorMapEntry> colorMap;
    for (int i = 0; i < 9; ++i) {
        Ape.colorMap[i].value = values[i];
        colorMap.push_back({values[i], Ape.colorMap[i].colour});
    }

    DeleteGraphAnnotation(panel, ApePanel::GRAPH, -1);
    DeleteGraphPlot(panel, ApePanel::GRAPH, -1, false);
    for (int i = 0; i < 7; ++i) {
        // A day takes two rows of kApeMinutesPerDay values, so day i starts 2 * i rows in. The
        // scale of 1/60 turns minutes into the hours the cursors use.
        const auto first = grid.values.begin() + 2 * i * kApeMinutesPerDay;
        const std::vector<double> day(first, first + 2 * kApeMinutesPerDay);
        PlotScaledIntensity(panel, ApePanel::GRAPH, day, kApeMinutesPerDay, 2, 1.0 / 60.0, 0.0, 0.5,
                            i + 0.75, colorMap, kAboveMapColor, true, false);
    }
}

void DrawGraph() {
    // The requester that found no redraw running draws until the requests
    // that arrived meanwhile are used up.
    for (;;) {
        RedrawOnce();
        // Counted down only after drawing. A request arriving during the draw raises 1 to 2, which
        // leaves 1 here and causes another pass, so the latest change is drawn. Five such requests
        // still cost one extra pass.
        if (Ape.drawRequests.Update([](int value) { return value - 1; }) <= 0) {
            return;
        }
    }
}

}  // namespace

void UpdateGraph() {
    int before = 0;
    Ape.drawRequests.Update([&before](int value) {
        // The old value is taken inside the update, so of several simultaneous callers just one
        // sees 0 and draws; the others return at once.
        before = value;
        return value == 0 ? 1 : 2;
    });
    if (before == 0) {
        DrawGraph();
    }
}

void WaitForApeDraw() {
    // The count reaches 0 only after the last pass has finished. The redraw hook must not call
    // this, as it would wait for its own redraw.
    while (Ape.drawRequests.Get() > 0) {
        Sleep(10);
    }
}

void SetApeRedrawHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(hookMutex);
    // A redraw that has already copied the previous hook may still call it after this returns. An
    // empty function removes the hook.
    redrawHook = std::move(hook);
}
