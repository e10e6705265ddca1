/*
 * Exercises the graph calls on the test panel's graph: cursors, conversion of points to axis
 * values, intensity plots, annotations and axes. Each test makes its own TestPanel, which loads
 * the panel on construction and discards it at the end, so it starts from the two cursors and the
 * axis ranges of the resource. Settings are written through one call and read back through
 * another; the plot and axis tests also call ReadViewChanges to see the snapshots handed to the
 * view.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiGraph.h"
#include "UiTestPanel.h"
#include "UiView.h"
#include "UserInterface.h"

TEST(UiGraph, CursorsTakeTheGraphsDefaultsAndKeepTheirPlaces) {
    TestPanel panel;
    const int p = panel.handle();
    int count = 0;
    GetCtrlAttribute(p, TEST_GRAPH, CtrlAttr::NumCursors, count);
    EXPECT_EQ(count, 2);
    // The resource defines two cursors, so this call creates 3 and 4. Cursor 4 has to come up in
    // the graph's cursorColor, red, and not movable.
    ASSERT_EQ(SetCtrlAttribute(p, TEST_GRAPH, CtrlAttr::NumCursors, 4), UI_OK);
    int color = 0;
    GetCursorAttribute(p, TEST_GRAPH, 4, CursorAttr::Color, color);
    EXPECT_EQ(color, MakeColor(255, 0, 0));
    // Starts at 1, so a read that writes nothing cannot pass for the expected 0.
    int movable = 1;
    GetCursorAttribute(p, TEST_GRAPH, 4, CursorAttr::Movable, movable);
    EXPECT_EQ(movable, 0);

    EXPECT_EQ(SetGraphCursor(p, TEST_GRAPH, 3, 8.5, 4.0), UI_OK);
    EXPECT_EQ(SetCursorAttribute(p, TEST_GRAPH, 3, CursorAttr::Color, MakeColor(0, 0, 200)), UI_OK);
    EXPECT_EQ(SetCursorAttribute(p, TEST_GRAPH, 3, CursorAttr::PointStyle, 12), UI_OK);
    double x = 0;
    double y = 0;
    GetGraphCursor(p, TEST_GRAPH, 3, x, y);
    EXPECT_DOUBLE_EQ(x, 8.5);
    EXPECT_DOUBLE_EQ(y, 4.0);
    // Fewer cursors drop the last ones; the rest keep their places.
    SetCtrlAttribute(p, TEST_GRAPH, CtrlAttr::NumCursors, 3);
    EXPECT_EQ(GetGraphCursor(p, TEST_GRAPH, 4, x, y), UI_ERR_INDEX);
    GetGraphCursor(p, TEST_GRAPH, 3, x, y);
    EXPECT_DOUBLE_EQ(x, 8.5);
    // Cursor numbers start at 1, so 0 is refused just like a number past the last cursor.
    EXPECT_EQ(SetGraphCursor(p, TEST_GRAPH, 0, 1, 1), UI_ERR_INDEX);
}

// The graph lies at top 10, left 500; its plot area at 20, 50 inside it,
// 150 high and 200 wide; x runs 0..24, y 0..10.
TEST(UiGraph, PointsConvertInsideThePlotAreaOnly) {
    TestPanel panel;
    const int p = panel.handle();
    struct Case {
        Point point;
        int inside;
        double x;
        double y;
    };
    // The plot area starts at x 500 + 50 = 550 and y 10 + 20 = 30. The centre gives x = (650 -
    // 550) / 200 * 24 = 12 and y = 10 - (105 - 30) / 150 * 10 = 5, as y grows upwards. The far
    // edges count as inside: 180 = 30 + 150 converts, 181 does not.
    const Case cases[] = {
        {{550, 30}, 1, 0.0, 10.0},   // top-left corner
        {{750, 180}, 1, 24.0, 0.0},  // bottom-right corner
        {{650, 105}, 1, 12.0, 5.0},  // centre
        {{549, 100}, 0, 0.0, 0.0},   // left of the plot area
        {{600, 181}, 0, 0.0, 0.0},   // below it
        {{600, 29}, 0, 0.0, 0.0},    // above it
    };
    for (const Case& c : cases) {
        // -1 lies outside both axis ranges, so a value written for a point outside the plot area
        // would show.
        double x = -1;
        double y = -1;
        EXPECT_EQ(GetGraphCoordsFromPoint(p, TEST_GRAPH, c.point, x, y), c.inside)
            << c.point.x << "," << c.point.y;
        if (c.inside == 1) {
            EXPECT_DOUBLE_EQ(x, c.x);
            EXPECT_DOUBLE_EQ(y, c.y);
        } else {
            EXPECT_EQ(x, -1);  // untouched
        }
    }
    int top = 0;
    GetCtrlAttribute(p, TEST_GRAPH, CtrlAttr::PlotAreaTop, top);
    EXPECT_EQ(top, 20);
    double x = 0;
    double y = 0;
    EXPECT_EQ(GetGraphCoordsFromPoint(p, TEST_TABLE, MakePoint(1, 1), x, y), UI_ERR_KIND);
}

TEST(UiGraph, PlotsDeletedWithoutDrawingStayUntilTheNextChange) {
    TestPanel panel;
    const int p = panel.handle();
    const std::vector<ColorMapEntry> map = {
        {0, MakeColor(210, 230, 255)}, {1, COLOR_WHITE}, {2, COLOR_BLACK}};
    // Two rows of 1440 values. At a step of 1/60 a row spans 1440 / 60 = 24, the full x axis.
    std::vector<double> grid(1440 * 2, 1.0);
    int handles[7] = {};
    for (int day = 0; day < 7; ++day) {
        handles[day] = PlotScaledIntensity(p, TEST_GRAPH, grid, 1440, 2, 1.0 / 60, 0, 0.5,
                                           day + 0.75, map, MakeColor(255, 220, 220), true, false);
        ASSERT_GT(handles[day], 0);
    }
    EXPECT_NE(handles[0], handles[6]);
    // 1440 by 3 would need 4320 values, but the grid holds 2880.
    EXPECT_EQ(PlotScaledIntensity(p, TEST_GRAPH, grid, 1440, 3, 1, 0, 1, 0, map, 0, true, false),
              UI_ERR_VALUE);  // wrong grid size

    // Taken after the seven plots, so the later ReadViewChanges reports just what happens from
    // here on.
    const std::uint64_t before = GetChangeSerial();
    // Plot -1 means all plots. With false as the last argument the count drops to 0 at once, but
    // the change serial stays put.
    EXPECT_EQ(DeleteGraphPlot(p, TEST_GRAPH, -1, false), UI_OK);
    int count = -1;
    GetNumGraphPlots(p, TEST_GRAPH, count);
    EXPECT_EQ(count, 0);
    // Nothing for the view to draw yet: no empty graph between a delete and
    // the plots that follow it.
    EXPECT_EQ(GetChangeSerial(), before);
    // Adding a plot publishes the postponed delete too: the snapshot holds this one plot and none
    // of the earlier seven.
    PlotScaledIntensity(p, TEST_GRAPH, grid, 1440, 2, 1.0 / 60, 0, 0.5, 0.75, map, 0, true, false);
    ViewChanges changes;
    ReadViewChanges(before, changes);
    // These are assertions because the lines below index element 0, which must exist.
    ASSERT_EQ(changes.changedPanels.size(), 1u);
    ASSERT_EQ(changes.changedPanels[0].changedControls.size(), 1u);
    const GraphSnapshot& graph = *changes.changedPanels[0].changedControls[0].graph;
    ASSERT_EQ(graph.plots.size(), 1u);
    EXPECT_EQ(graph.plots[0].values->size(), 2880u);
    EXPECT_DOUBLE_EQ(graph.plots[0].yOffset, 0.75);
    EXPECT_EQ(graph.plots[0].colorMap.size(), 3u);
}

TEST(UiGraph, AnnotationsAreNumberedInOrder) {
    TestPanel panel;
    const int p = panel.handle();
    EXPECT_EQ(AddGraphAnnotation(p, TEST_GRAPH, 10.5, 5, "alias 1", 0, 0), 1);
    EXPECT_EQ(AddGraphAnnotation(p, TEST_GRAPH, 10.5, 5, "alias 2", 0, 15), 2);
    EXPECT_EQ(
        SetAnnotationAttribute(p, TEST_GRAPH, 2, AnnotationAttr::OffsetMode, OFFSET_FROM_PLOT_AREA),
        UI_OK);
    SetAnnotationAttribute(p, TEST_GRAPH, 2, AnnotationAttr::GlyphColor, COLOR_TRANSPARENT);
    std::string caption;
    GetAnnotationAttribute(p, TEST_GRAPH, 2, AnnotationAttr::Caption, caption);
    EXPECT_EQ(caption, "alias 2");
    int offset = 0;
    GetAnnotationAttribute(p, TEST_GRAPH, 2, AnnotationAttr::YOffset, offset);
    EXPECT_EQ(offset, 15);
    // Annotation numbers are positions, not lasting handles: with 1 deleted, "alias 2" moves down
    // from 2 to 1.
    DeleteGraphAnnotation(p, TEST_GRAPH, 1);
    GetAnnotationAttribute(p, TEST_GRAPH, 1, AnnotationAttr::Caption, caption);
    EXPECT_EQ(caption, "alias 2");
    EXPECT_EQ(DeleteGraphAnnotation(p, TEST_GRAPH, -1), UI_OK);
    int count = -1;
    GetNumGraphAnnotations(p, TEST_GRAPH, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetAnnotationAttribute(p, TEST_GRAPH, 1, AnnotationAttr::Caption, caption),
              UI_ERR_INDEX);
}

TEST(UiGraph, AxesKeepTheirRangesLabelsAndFormat) {
    TestPanel panel;
    const int p = panel.handle();
    EXPECT_EQ(SetAxisRange(p, TEST_GRAPH, AXIS_Y, 0.5, 7.5), UI_OK);
    // A minimum above the maximum is refused, and the range set before it, 0.5 to 7.5, must
    // survive.
    EXPECT_EQ(SetAxisRange(p, TEST_GRAPH, AXIS_Y, 2, 1), UI_ERR_VALUE);
    double minimum = 0;
    double maximum = 0;
    GetAxisRange(p, TEST_GRAPH, AXIS_Y, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 0.5);
    EXPECT_DOUBLE_EQ(maximum, 7.5);
    SetAxisTimeFormat(p, TEST_GRAPH, AXIS_X, "%H:%M");
    // Index -1 appends and 0 inserts at the front, so "Sunday" comes first although it is added
    // last.
    InsertAxisItem(p, TEST_GRAPH, AXIS_Y, -1, "Monday", 7);
    InsertAxisItem(p, TEST_GRAPH, AXIS_Y, 0, "Sunday", 1);
    ViewChanges changes;
    // Reading from serial 0 can report other controls as well, so the loop picks out this panel's
    // graph.
    ReadViewChanges(0, changes);
    for (const PanelSnapshot& ps : changes.changedPanels) {
        for (const ControlSnapshot& c : ps.changedControls) {
            if (ps.panel == p && c.control == TEST_GRAPH) {
                EXPECT_EQ(c.graph->xAxis.timeFormat, "%H:%M");
                ASSERT_EQ(c.graph->yAxis.items.size(), 2u);
                EXPECT_EQ(c.graph->yAxis.items[0].first, "Sunday");
                EXPECT_DOUBLE_EQ(c.graph->yAxis.items[1].second, 7);
            }
        }
    }
}
