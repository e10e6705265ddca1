// The operator's gestures on the week graph: dragging the selected entry's
// From and To cursors or its whole window, a short click that selects the
// entry under the pointer (the next one there when clicked again), and a
// right click that lists the aliases under the pointer as labels.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "ApeEditor.h"
#include "ApeGraph.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiGraph.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "ape.h"

namespace {

using namespace ApePanel;

constexpr double kCursorGrip = 0.1;  // hours: six minutes either side
constexpr double kShortClick = 0.2;  // seconds
constexpr int kMostLabels = 40;
constexpr int kLabelsPerColumn = 10;

// Rounds to the nearest minute: 8.26 hours are 495.6 minutes and give 496. PointerPeriod cuts the
// fraction off instead, so the two can differ by one.
int PointerMinute(double hours) {
    return static_cast<int>(std::lround(hours * 60.0));
}

double CursorX(int panel, int cursor) {
    double x = 0.0;
    double y = 0.0;
    GetGraphCursor(panel, GRAPH, cursor, x, y);
    return x;
}

// Leaves no gesture chosen. While the button stays down Sample then does nothing; a sample with
// the button up lets Hover choose again.
void EndDrag() {
    Ape.dragMode = DRAG_NONE;
    SetMouseCursor(POINTER_DEFAULT);
}

// Splits a minute of the day over two numeric controls, 465 into 7 and 45. The callers run
// UpdateApe once the values are in, after both ends when the whole window moves.
void SetFrom(int panel, int minute) {
    SetCtrlVal(panel, NUMERIC_FROM_HOUR, minute / 60);
    SetCtrlVal(panel, NUMERIC_FROM_MINUTE, minute % 60);
}

void SetTo(int panel, int minute) {
    SetCtrlVal(panel, NUMERIC_TO_HOUR, minute / 60);
    SetCtrlVal(panel, NUMERIC_TO_MINUTE, minute % 60);
}

// Chooses, while the button is up, the gesture that a press will carry out; no gesture is chosen
// once the button is down.
void Hover(int panel, int control, int x, bool inside, double hours) {
    if (Ape.selectedRow == 0 || !inside) {
        EndDrag();
        return;
    }
    // DragWindow measures its first movement from this position, so it has to be kept before the
    // press.
    Ape.lastMouseX = x;
    const double c1 = CursorX(panel, 1);
    const double c2 = CursorX(panel, 2);
    (void)control;
    // The ends are tested before the window because half of each grip lies inside it. From comes
    // first: with a window from 8:00 to 8:05, a pointer at 8:02 is within reach of both ends and
    // takes From.
    if (std::fabs(hours - c1) < kCursorGrip) {
        Ape.dragMode = DRAG_FROM;
        SetMouseCursor(POINTER_RESIZE);
    } else if (std::fabs(hours - c2) < kCursorGrip) {
        Ape.dragMode = DRAG_TO;
        SetMouseCursor(POINTER_RESIZE);
    } else if (c1 < hours && hours < c2) {
        Ape.dragMode = DRAG_WINDOW;
        SetMouseCursor(POINTER_MOVE);
    } else {
        EndDrag();
    }
}

// Shifts the window by the distance moved since the previous sample and keeps its length. The end
// that leads the movement goes through its capture function, and the other end follows from the
// result. With From 8:00, To 10:00 and the pointer a quarter hour further left, t is 465 and
// length 120, so From becomes 7:45 and To 9:45.
void DragWindow(int panel, int control, int x, int y, double hours) {
    double lastHours = 0.0;
    double unusedY = 0.0;
    if (GetGraphCoordsFromPoint(panel, control, MakePoint(Ape.lastMouseX, y), lastHours, unusedY) !=
        1) {
        EndDrag();
        return;
    }
    const double delta = hours - lastHours;
    Ape.lastMouseX = x;
    const double c1 = CursorX(panel, 1);
    const double c2 = CursorX(panel, 2);
    const int length = PointerMinute(c2 - c1);
    if (delta < 0) {
        int t = std::max(0, PointerMinute(c1 + delta));
        // From already stands at midnight, so a further move left changes nothing.
        if (t == 0 && c1 <= 0.0) {
            return;
        }
        if (CaptureLeftCursor(&t) == 1) {
            SetFrom(panel, t);
            SetTo(panel, t + length);
            UpdateApe();
        }
    } else {
        // To stops at minute 1439, which is 23:59. A sample with no horizontal movement has delta
        // 0 and takes this branch too.
        int t = std::min(kApeMinutesPerDay - 1, PointerMinute(c2 + delta));
        if (CaptureRightCursor(&t) == 1) {
            SetTo(panel, t);
            SetFrom(panel, t - length);
            UpdateApe();
        }
    }
}

// Reads the mouse once and acts on it: button up prepares a gesture through Hover, button down
// carries out the one already chosen. The position is read here and not taken from the move that
// asked for the sample, so merged requests still act on the current position.
void Sample(int panel, int control) {
    int x = 0;
    int y = 0;
    int left = 0;
    int right = 0;
    GetRelativeMouseState(panel, x, y, left, right);
    Ape.leftButtonDown = left;
    double hours = 0.0;
    double day = 0.0;
    const bool inside = GetGraphCoordsFromPoint(panel, control, MakePoint(x, y), hours, day) == 1;
    if (left == 0) {
        Hover(panel, control, x, inside, hours);
        return;
    }
    switch (Ape.dragMode.load()) {
        case DRAG_FROM: {
            int t = PointerMinute(hours);
            if (!inside) {
                const double c1 = CursorX(panel, 1);
                // Off the plot the pointer gives no usable minute. If From stands in the first
                // hour but not yet at 0:00, it is moved to 0:00; anywhere else the drag ends.
                if (!(c1 > 0.0 && c1 < 1.0)) {
                    EndDrag();
                    return;
                }
                t = 0;
            }
            if (CaptureLeftCursor(&t) == 1) {
                SetFrom(panel, t);
                UpdateApe();
            }
            break;
        }
        case DRAG_TO: {
            int t = PointerMinute(hours);
            if (!inside) {
                const double c2 = CursorX(panel, 2);
                // The same at the right edge: a To after 23:00 goes to 23:59. The upper limit lies
                // just below 1439 / 60 = 23.9833, so a To already at 23:59 ends the drag.
                if (!(c2 > 23.0 && c2 < 23.983)) {
                    EndDrag();
                    return;
                }
                t = kApeMinutesPerDay - 1;
            }
            if (CaptureRightCursor(&t) == 1) {
                SetTo(panel, t);
                UpdateApe();
            }
            break;
        }
        case DRAG_WINDOW:
            if (!inside) {
                EndDrag();
                return;
            }
            DragWindow(panel, control, x, y, hours);
            break;
        default:
            break;
    }
}

// The pointer as a one-minute period on one day: the day under it, the
// minute with the seconds cut off.
bool PointerPeriod(int panel, int control, int x, int y, Aps& period, double& hours,
                   double& dayValue) {
    if (GetGraphCoordsFromPoint(panel, control, MakePoint(x, y), hours, dayValue) != 1) {
        return false;
    }
    period = Aps{};
    const int day = std::clamp(static_cast<int>(std::lround(dayValue)), 1, 7);
    period.*kApeGridDayFlags[day] = 1;
    // At the right edge hours can be 24.0: the hour is held at 23 and the remaining 60 minutes at
    // 59, which gives 23:59. Within the day 13.76 gives 13:45.
    const int hour = std::min(23, static_cast<int>(std::floor(hours)));
    const int minute = std::min(59, static_cast<int>(std::floor((hours - hour) * 60.0)));
    period.fromHour = period.toHour = hour;
    period.fromMinute = period.toMinute = minute;
    return true;
}

void SelectEntryUnderClick(int panel, int control, int x, int y) {
    Aps point;
    double hours = 0.0;
    double day = 0.0;
    if (!PointerPeriod(panel, control, x, y, point, hours, day)) {
        return;
    }
    const auto entries = Ape.list.Get();
    if (!entries) {
        return;
    }
    const int n = static_cast<int>(entries->size());
    const int selected = Ape.selectedRow;
    const bool onSelected =
        selected >= 1 && selected <= n &&
        ApsInSameTime((*entries)[static_cast<std::size_t>(selected - 1)].aps, point) == 1;
    int first = 0;
    int afterSelected = 0;
    for (int row = 1; row <= n; ++row) {
        if (row == selected ||
            ApsInSameTime((*entries)[static_cast<std::size_t>(row - 1)].aps, point) != 1) {
            continue;
        }
        if (first == 0) {
            first = row;
        }
        if (afterSelected == 0 && row > selected) {
            afterSelected = row;
        }
    }
    // Repeated clicks step through overlapping entries. With rows 2, 5 and 7 under the pointer, a
    // selected 5 gives 7, and a selected 7 has no row after it and wraps to 2. A selection
    // elsewhere gives the first row, 2. If the selected entry is the only one there, chosen is 0
    // and nothing changes.
    const int chosen = onSelected && afterSelected != 0 ? afterSelected : first;
    if (chosen != 0) {
        Ape.selectedRow = chosen;
        SetApeRow();
    }
}

void ShowAliasesUnderPointer(int panel, int control, int x, int y) {
    Aps point;
    double hours = 0.0;
    double day = 0.0;
    if (!PointerPeriod(panel, control, x, y, point, hours, day)) {
        return;
    }
    DeleteGraphAnnotation(panel, control, -1);
    const auto entries = Ape.list.Get();
    int k = 0;
    if (entries) {
        for (const ConfigurationEntry& entry : *entries) {
            if (k == kMostLabels) {
                break;
            }
            if (ApsInSameTime(entry.aps, point) != 1) {
                continue;
            }
            ++k;
            const int column = (k - 1) / kLabelsPerColumn;
            const int line = (k - 1) % kLabelsPerColumn;
            // Beside the pointer, on the side where the labels have room.
            const int xOffset = hours <= 12.0 ? x + 100 * column : x - 200 - 100 * column;
            AddGraphAnnotation(panel, control, hours, day, entry.alias, xOffset, 15 * line);
        }
    }
    int count = 0;
    GetNumGraphAnnotations(panel, control, count);
    for (int a = 1; a <= count; ++a) {
        SetAnnotationAttribute(panel, control, a, AnnotationAttr::CaptionBgColor, COLOR_WHITE);
        SetAnnotationAttribute(panel, control, a, AnnotationAttr::CaptionColor, COLOR_BLACK);
        SetAnnotationAttribute(panel, control, a, AnnotationAttr::GlyphColor, COLOR_TRANSPARENT);
        SetAnnotationAttribute(panel, control, a, AnnotationAttr::OffsetMode,
                               OFFSET_FROM_PLOT_AREA);
    }
}

void SelectLabelledAlias(int panel, int control, int item) {
    int cursors = 0;
    GetCtrlAttribute(panel, control, CtrlAttr::NumCursors, cursors);
    // Cursors and annotations share one numbering, cursors first: with 2 cursors, item 5 is
    // annotation 3.
    if (item <= cursors) {
        return;
    }
    // The label takes the click: its release is no short click on the graph,
    // whose entries under the pointer (the label lies over their periods)
    // would take the selection from the label's entry.
    Ape.lastClickTime = std::numeric_limits<double>::lowest();
    std::string caption;
    if (GetAnnotationAttribute(panel, control, item - cursors, AnnotationAttr::Caption, caption) !=
        UI_OK) {
        return;
    }
    const int aliasColumn = TableGetColumn("Alias");
    // A label carries only the alias text, so its row is searched by that text. Of equal aliases
    // the first row wins; without a match the selection stays.
    for (int row = 1; row <= Table.rows; ++row) {
        std::string alias;
        if (GetTableCellVal(Table.panel, Table.control, MakePoint(aliasColumn, row), alias) ==
                UI_OK &&
            alias == caption) {
            Ape.selectedRow = row;
            SetApeRow();
            return;
        }
    }
}

}  // namespace

// Takes one sample per pending request. A move that arrives during a sample sets the count to 2,
// the update leaves 1 and another sample follows, so the last position is not missed.
void CaptureControl(int panel, int control) {
    while (Ape.captureRequests.Get() != 0) {
        Sample(panel, control);
        if (Ape.captureRequests.Update([](int value) { return value > 0 ? value - 1 : 0; }) == 0) {
            break;
        }
    }
}

void ApePanelPointerMove(int panel, int x, int y) {
    Rect r;
    if (GetCtrlBoundingRect(panel, GRAPH, r) != UI_OK) {
        return;
    }
    const bool overGraph =
        x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height;
    if (!overGraph) {
        if (Ape.dragMode != DRAG_NONE) {
            EndDrag();
        }
        return;
    }
    int before = 0;
    // Only the move that finds the count at 0 runs the sampling. Ten moves during one sample leave
    // the count at 2 and cost a single further sample.
    Ape.captureRequests.Update([&before](int value) {
        before = value;
        return value == 0 ? 1 : 2;
    });
    if (before == 0) {
        CaptureControl(panel, GRAPH);
    }
}

int onApeGraph(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2) {
    (void)callbackData;
    switch (event) {
        case EVENT_COMMIT:
            SelectLabelledAlias(panel, control, eventData2);
            break;
        case EVENT_LEFT_CLICK:
            Ape.lastClickTime = UiTimerSeconds();
            break;
        case EVENT_LEFT_CLICK_UP: {
            int busy = 0;
            // The old value tells whether another release is still being handled. Past this test
            // the code has to reach Set(0) below, or later releases would be ignored.
            Ape.graphEventGuard.Update([&busy](int value) {
                busy = value;
                return 1;
            });
            if (busy == 1) {
                break;
            }
            // The event delivers y in eventData1 and x in eventData2, hence the reversed order.
            if (UiTimerSeconds() < Ape.lastClickTime + kShortClick) {
                SelectEntryUnderClick(panel, control, eventData2, eventData1);
            }
            // A finished drag is one undo step.
            if (Ape.modified == 1) {
                TableAddUndoRedoStep(1);
                Ape.modified = 0;
            }
            Ape.graphEventGuard.Set(0);
            break;
        }
        case EVENT_RIGHT_CLICK:
            ShowAliasesUnderPointer(panel, control, eventData2, eventData1);
            break;
        default:
            break;
    }
    return 0;
}
