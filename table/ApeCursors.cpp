// Dragging the selected entry's From and To cursors: a cursor is drawn onto
// the nearest end or start of another entry that shares a day with the
// selected one when it comes within 20 minutes of it, and holds there until
// the pointer is 20 minutes away; the window never gets shorter than 15
// minutes.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ApeControl.h"
#include "ApeGraph.h"
#include "GuiRecord.h"
#include "UiGraph.h"
#include "ape.h"

namespace {

constexpr int kSnapReach = 20;
constexpr int kShortestWindow = 15;
// Where a missing snap point lies: farther than the reach from any minute.
constexpr int kBeforeTheDay = -60;
constexpr int kAfterTheDay = 1500;

bool ShareADay(const Aps& a, const Aps& b) {
    for (int day = 1; day <= 7; ++day) {
        if (a.*kApeGridDayFlags[day] && b.*kApeGridDayFlags[day]) {
            return true;
        }
    }
    return false;
}

// The minute after each other entry's To (From cursor) or before its From
// (To cursor), for the entries that share a day with the selected one.
std::vector<int> SnapPoints(bool fromCursor) {
    std::vector<int> points;
    const auto entries = Ape.list.Get();
    const int selected = Ape.selectedRow;
    if (!entries || selected < 1 || selected > static_cast<int>(entries->size())) {
        return points;
    }
    const Aps& own = (*entries)[static_cast<std::size_t>(selected - 1)].aps;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Aps& other = (*entries)[i].aps;
        if (static_cast<int>(i) + 1 == selected || !ShareADay(own, other)) {
            continue;
        }
        points.push_back(fromCursor ? other.toHour * 60 + other.toMinute + 1
                                    : other.fromHour * 60 + other.fromMinute - 1);
    }
    return points;
}

// Steps 3 to 6 of a capture: current is the cursor's time now.
int Snap(int* time, int current, const std::vector<int>& points) {
    const int t = *time;
    const bool leftward = t < current;
    int ahead = leftward ? kBeforeTheDay : kAfterTheDay;
    int behind = leftward ? kAfterTheDay : kBeforeTheDay;
    for (const int p : points) {
        if (leftward) {
            if (p < t && p > ahead) {
                ahead = p;
            }
            if (p >= t && p < behind) {
                behind = p;
            }
        } else {
            if (p > t && p < ahead) {
                ahead = p;
            }
            if (p <= t && p > behind) {
                behind = p;
            }
        }
    }
    if (std::abs(t - ahead) <= kSnapReach) {
        *time = ahead;
        return 1;
    }
    if (std::abs(t - behind) < kSnapReach) {
        *time = behind;
        return 0;
    }
    return 1;
}

}  // namespace

int GetCursorTime(int cursor) {
    double x = 0.0;
    double y = 0.0;
    GetGraphCursor(Gui.apePanel, ApePanel::GRAPH, cursor, x, y);
    return static_cast<int>(std::lround(x * 60.0));
}

int CaptureLeftCursor(int* time) {
    const int from = GetCursorTime(1);
    const int to = GetCursorTime(2);
    if (*time < 0 || to < *time + kShortestWindow) {
        return 0;
    }
    return Snap(time, from, SnapPoints(true));
}

int CaptureRightCursor(int* time) {
    const int from = GetCursorTime(1);
    const int to = GetCursorTime(2);
    if (from > *time - kShortestWindow || *time > kApeMinutesPerDay - 1) {
        return 0;
    }
    return Snap(time, to, SnapPoints(false));
}
