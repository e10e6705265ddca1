// Graph controls: axes, cursors, intensity plots, annotations and the pixel
// conversion.

#include "UiGraph.h"

#include <algorithm>
#include <cmath>

#include "UiModel.h"

using namespace uimodel;

namespace {

// Runs fn(Graph&, Control&) under the lock. With `touch`, a UI_OK marks the
// graph changed.
template <class Fn>
int WithGraph(int panel, int control, bool touch, Fn&& fn) {
    // The panel is looked up by itself, besides the lookup inside FindControl, for two reasons: a
    // bad panel id gets its own error code, and TouchGraph needs the Panel to mark its content
    // changed.
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    Control* c = FindControl(model, panel, control);
    if (c == nullptr) {
        return UI_ERR_CONTROL;
    }
    // Controls of other kinds carry no Graph, so the pointer itself decides whether the control is
    // of the right kind. Past this check, fn may use its Graph reference freely.
    if (!c->graph) {
        return UI_ERR_KIND;
    }
    const int status = fn(*c->graph, *c);
    // The test is >= rather than == because some callbacks return a positive result on success,
    // such as a plot handle or an annotation number. A negative code leaves the serial alone, so a
    // callback must do its checks before it changes anything.
    if (touch && status >= UI_OK) {
        TouchGraph(model, *p, *c->graph);
        change.changed = true;
    }
    return status;
}

// Picks the y axis for every value other than AXIS_X, so callers run ValidAxis first. Otherwise a
// stray enum value would silently change the y axis.
AxisState& AxisOf(Graph& graph, Axis axis) {
    return axis == AXIS_X ? graph.xAxis : graph.yAxis;
}

bool ValidAxis(Axis axis) {
    return axis == AXIS_X || axis == AXIS_Y;
}

// Turns the 1-based cursor number into a vector slot: with 2 cursors, 1 gives slot 0, 2 gives slot
// 1, and 0 or 3 gives nullptr. The pointer points into graph.cursors, so it must not be kept after
// the vector is resized or the lock is released.
Cursor* CursorOf(Graph& graph, int cursor) {
    if (cursor < 1 || cursor > static_cast<int>(graph.cursors.size())) {
        return nullptr;
    }
    return &graph.cursors[static_cast<std::size_t>(cursor - 1)];
}

// The same 1-based scheme as CursorOf. The special number -1 also yields nullptr here, so
// DeleteGraphAnnotation has to handle it before calling.
AnnotationSnapshot* AnnotationOf(Graph& graph, int annotation) {
    if (annotation < 1 || annotation > static_cast<int>(graph.annotations.size())) {
        return nullptr;
    }
    return &graph.annotations[static_cast<std::size_t>(annotation - 1)];
}

}  // namespace

// 1. Axes --------------------------------------------------------------------

int SetAxisRange(int panel, int control, Axis axis, double minimum, double maximum) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        // The finite checks are needed besides the order check: minus infinity is less than
        // infinity, yet the span would be infinite and GetGraphCoordsFromPoint would compute with
        // it. Equal limits are refused too, since every pixel would then map to the same value.
        // Both limits are checked before either is stored, so a refused call leaves the old range
        // whole.
        if (!ValidAxis(axis) || !std::isfinite(minimum) || !std::isfinite(maximum) ||
            !(minimum < maximum)) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        AxisState& a = AxisOf(g, axis);
        a.minimum = minimum;
        a.maximum = maximum;
        return static_cast<int>(UI_OK);
    });
}

// Reads both limits under a single lock, so they belong to the same SetAxisRange call. On an error
// the two outputs keep what the caller had in them.
int GetAxisRange(int panel, int control, Axis axis, double& minimum, double& maximum) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        if (!ValidAxis(axis)) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        minimum = AxisOf(g, axis).minimum;
        maximum = AxisOf(g, axis).maximum;
        return static_cast<int>(UI_OK);
    });
}

// The format is stored as given and not checked here.
int SetAxisTimeFormat(int panel, int control, Axis axis, const std::string& format) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        if (!ValidAxis(axis)) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        AxisOf(g, axis).timeFormat = format;
        return static_cast<int>(UI_OK);
    });
}

int InsertAxisItem(int panel, int control, Axis axis, int index, const std::string& label,
                   double value) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        if (!ValidAxis(axis)) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        auto& items = AxisOf(g, axis).items;
        // Positions are 0-based and may equal the current size. With 3 items, 0 to 3 are accepted,
        // 3 appends just as -1 does, and -2 or 4 gives UI_ERR_INDEX. Items keep their insertion
        // order; they are not sorted by value.
        if (index < -1 || index > static_cast<int>(items.size())) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        items.insert(index == -1 ? items.end() : items.begin() + index,
                     std::make_pair(label, value));
        return static_cast<int>(UI_OK);
    });
}

// Removes the labels only; the range and the time format stay. Clearing an axis without labels
// still succeeds and still marks the graph changed.
int ClearAxisItems(int panel, int control, Axis axis) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        if (!ValidAxis(axis)) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        AxisOf(g, axis).items.clear();
        return static_cast<int>(UI_OK);
    });
}

// 2. Cursors -----------------------------------------------------------------

int SetCursorAttribute(int panel, int control, int cursor, CursorAttr attribute, int value) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        Cursor* c = CursorOf(g, cursor);
        if (c == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        switch (attribute) {
            case CursorAttr::Color:
                c->color = value;
                return static_cast<int>(UI_OK);
            case CursorAttr::PointStyle:
                c->pointStyle = value;
                return static_cast<int>(UI_OK);
            case CursorAttr::Style:
                // The range test relies on CURSOR_CROSS being the lowest and
                // CURSOR_HORIZONTAL_LINE the highest CursorStyle, with no gaps between them. A
                // style added outside these two would be refused until the test is widened.
                if (value < CURSOR_CROSS || value > CURSOR_HORIZONTAL_LINE) {
                    return static_cast<int>(UI_ERR_VALUE);
                }
                c->style = static_cast<CursorStyle>(value);
                return static_cast<int>(UI_OK);
            case CursorAttr::Movable:
                c->movable = value != 0;
                return static_cast<int>(UI_OK);
        }
        // Reached only when attribute holds none of the values listed above, since each case
        // returns.
        return static_cast<int>(UI_ERR_ATTRIBUTE);
    });
}

// The mirror of SetCursorAttribute: the same attributes, with movable reported as 1 or 0 whatever
// nonzero value was set. The output is written only on success.
int GetCursorAttribute(int panel, int control, int cursor, CursorAttr attribute, int& value) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        Cursor* c = CursorOf(g, cursor);
        if (c == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        switch (attribute) {
            case CursorAttr::Color:
                value = c->color;
                return static_cast<int>(UI_OK);
            case CursorAttr::PointStyle:
                value = c->pointStyle;
                return static_cast<int>(UI_OK);
            case CursorAttr::Style:
                value = c->style;
                return static_cast<int>(UI_OK);
            case CursorAttr::Movable:
                value = c->movable ? 1 : 0;
                return static_cast<int>(UI_OK);
        }
        return static_cast<int>(UI_ERR_ATTRIBUTE);
    });
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        Cursor* c = CursorOf(g, cursor);
        if (c == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // The coordinates are in axis units, not pixels. They are not compared with the axis
        // ranges, so a cursor may be placed outside the visible range.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        c->x = x;
        c->y = y;
        return static_cast<int>(UI_OK);
    });
}

int GetGraphCursor(int panel, int control, int cursor, double& x, double& y) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        Cursor* c = CursorOf(g, cursor);
        if (c == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        x = c->x;
        y = c->y;
        return static_cast<int>(UI_OK);
    });
}

// 3. Intensity plots ---------------------------------------------------------

int PlotScaledIntensity(int panel, int control, const std::vector<double>& values, int xPoints,
                        int yPoints, double xGain, double xOffset, double yGain, double yOffset,
                        const std::vector<ColorMapEntry>& colorMap, int aboveColor,
                        bool interpolateColors, bool interpolatePixels) {
    // The sizes are tested for being positive first, because a negative int cast to size_t would
    // become a huge number. The casts come before the multiplication so that the product is formed
    // in size_t and not in int. For example, 3 by 2 points need exactly 6 values. These checks run
    // before the panel lookup, so bad data gives UI_ERR_VALUE even for an unknown panel.
    if (xPoints < 1 || yPoints < 1 ||
        values.size() != static_cast<std::size_t>(xPoints) * static_cast<std::size_t>(yPoints) ||
        colorMap.empty()) {
        return UI_ERR_VALUE;
    }
    // Starts at 1 to compare each entry with the one before it, so a map with a single entry
    // passes. Equal neighbours are allowed: 0, 5, 5, 9 is accepted and 0, 5, 4 is refused.
    for (std::size_t i = 1; i < colorMap.size(); ++i) {
        if (colorMap[i].value < colorMap[i - 1].value) {
            return UI_ERR_VALUE;
        }
    }
    // The grid is copied before the lock is taken, so the lock is held only
    // for the hand-over.
    IntensityPlotSnapshot plot;
    // The values sit behind a shared pointer to const data, so copying the snapshot shares the
    // grid instead of duplicating it. The caller may reuse its own vector once the call returns.
    plot.values = std::make_shared<const std::vector<double>>(values);
    plot.xPoints = xPoints;
    plot.yPoints = yPoints;
    plot.xGain = xGain;
    plot.xOffset = xOffset;
    plot.yGain = yGain;
    plot.yOffset = yOffset;
    plot.colorMap = colorMap;
    plot.aboveColor = aboveColor;
    plot.interpolateColors = interpolateColors;
    plot.interpolatePixels = interpolatePixels;
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        // The handle is taken under the lock, so two threads plotting on the same graph get
        // different ones. The counter only moves forward here and deleting does not turn it back,
        // so an old handle does not come to mean a newer plot.
        plot.handle = g.nextPlotHandle++;
        g.plots.push_back(std::move(plot));
        // Read from the stored element, because plot itself has just been moved from.
        return g.plots.back().handle;
    });
}

int DeleteGraphPlot(int panel, int control, int plotHandle, bool drawNow) {
    // drawNow is passed as the touch flag. The plot leaves the model at once either way, so
    // GetNumGraphPlots already reports the lower count; with false only the change mark is held
    // back, and the next touching call, for instance PlotScaledIntensity, makes both changes
    // visible together.
    return WithGraph(panel, control, drawNow, [&](Graph& g, Control&) {
        // Succeeds even when there are no plots, whereas an unknown single handle gives
        // UI_ERR_INDEX.
        if (plotHandle == -1) {
            g.plots.clear();
            return static_cast<int>(UI_OK);
        }
        // Plots are found by their stored handle and not by position, so erasing one leaves the
        // handles of the others valid.
        auto found = std::find_if(g.plots.begin(), g.plots.end(),
                                  [plotHandle](const auto& p) { return p.handle == plotHandle; });
        if (found == g.plots.end()) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        g.plots.erase(found);
        return static_cast<int>(UI_OK);
    });
}

int GetNumGraphPlots(int panel, int control, int& count) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        count = static_cast<int>(g.plots.size());
        return static_cast<int>(UI_OK);
    });
}

// 4. Annotations -------------------------------------------------------------

int AddGraphAnnotation(int panel, int control, double x, double y, const std::string& caption,
                       int xOffset, int yOffset) {
    // Colours and offset mode are not parameters, so they keep the defaults of AnnotationSnapshot
    // until SetAnnotationAttribute changes them.
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        AnnotationSnapshot annotation;
        annotation.x = x;
        annotation.y = y;
        annotation.caption = caption;
        annotation.xOffset = xOffset;
        annotation.yOffset = yOffset;
        g.annotations.push_back(std::move(annotation));
        // The size after appending is the 1-based number of the new annotation: the first one
        // added returns 1. The positive result also counts as success in WithGraph.
        return static_cast<int>(g.annotations.size());
    });
}

int DeleteGraphAnnotation(int panel, int control, int annotation) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        if (annotation == -1) {
            g.annotations.clear();
            return static_cast<int>(UI_OK);
        }
        if (AnnotationOf(g, annotation) == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // Later annotations move down by one, so numbers the caller holds go stale: after deleting
        // 1 of 3, the former 2 and 3 answer to 1 and 2. To delete several by number, go from the
        // highest to the lowest.
        g.annotations.erase(g.annotations.begin() + (annotation - 1));
        return static_cast<int>(UI_OK);
    });
}

int GetNumGraphAnnotations(int panel, int control, int& count) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        count = static_cast<int>(g.annotations.size());
        return static_cast<int>(UI_OK);
    });
}

// The overload for the int attributes. Caption is text, so it lands in the default case here and
// must go through the std::string overload.
int SetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           int value) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        AnnotationSnapshot* a = AnnotationOf(g, annotation);
        if (a == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        switch (attribute) {
            case AnnotationAttr::CaptionColor:
                a->captionColor = value;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::CaptionBgColor:
                a->captionBgColor = value;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::GlyphColor:
                a->glyphColor = value;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::OffsetMode:
                // Checked before the cast, so offsetMode only ever receives one of the two named
                // modes from this function. The mode goes together with xOffset and yOffset, which
                // are stored without a range check.
                if (value != OFFSET_FROM_POINT && value != OFFSET_FROM_PLOT_AREA) {
                    return static_cast<int>(UI_ERR_VALUE);
                }
                a->offsetMode = static_cast<AnnotationOffsetMode>(value);
                return static_cast<int>(UI_OK);
            case AnnotationAttr::XOffset:
                a->xOffset = value;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::YOffset:
                a->yOffset = value;
                return static_cast<int>(UI_OK);
            default:
                return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
    });
}

int SetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           const std::string& value) {
    return WithGraph(panel, control, true, [&](Graph& g, Control&) {
        AnnotationSnapshot* a = AnnotationOf(g, annotation);
        if (a == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // Caption is the only text attribute; asking for a colour or an offset through this
        // overload gives UI_ERR_ATTRIBUTE.
        if (attribute != AnnotationAttr::Caption) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        a->caption = value;
        return static_cast<int>(UI_OK);
    });
}

int GetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           int& value) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        AnnotationSnapshot* a = AnnotationOf(g, annotation);
        if (a == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        switch (attribute) {
            case AnnotationAttr::CaptionColor:
                value = a->captionColor;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::CaptionBgColor:
                value = a->captionBgColor;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::GlyphColor:
                value = a->glyphColor;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::OffsetMode:
                value = a->offsetMode;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::XOffset:
                value = a->xOffset;
                return static_cast<int>(UI_OK);
            case AnnotationAttr::YOffset:
                value = a->yOffset;
                return static_cast<int>(UI_OK);
            default:
                return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
    });
}

// Copies the caption out under the lock, so the caller's string stays valid when the annotation is
// later changed or deleted.
int GetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           std::string& value) {
    return WithGraph(panel, control, false, [&](Graph& g, Control&) {
        AnnotationSnapshot* a = AnnotationOf(g, annotation);
        if (a == nullptr) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        if (attribute != AnnotationAttr::Caption) {
            return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
        value = a->caption;
        return static_cast<int>(UI_OK);
    });
}

// 5. Pixels to graph coordinates ---------------------------------------------

int GetGraphCoordsFromPoint(int panel, int control, Point point, double& x, double& y) {
    return WithGraph(panel, control, false, [&](Graph& g, Control& c) {
        const Rect& area = g.plotArea;
        // plotArea is relative to the control and geometry to the panel, so their sum puts the
        // plot area into the panel coordinates that point uses. With a control at left 100 and an
        // area at left 40, the plot starts at panel x 140.
        const int left = c.geometry.left + area.left;
        const int top = c.geometry.top + area.top;
        // The size test comes first in the condition and guards the divisions below against a zero
        // width or height. Both edges count as inside, so fx and fy run from 0 to 1 inclusive and
        // the axis limits themselves can be reached.
        if (area.width <= 0 || area.height <= 0 || point.x < left || point.x > left + area.width ||
            point.y < top || point.y > top + area.height) {
            return 0;
        }
        // The cast makes this a floating-point division; with ints the fraction would be cut to 0
        // or 1. Example: left 140, width 200 and point.x 190 give fx 0.25, which on an x axis from
        // 0 to 24 is 6.
        const double fx = static_cast<double>(point.x - left) / area.width;
        const double fy = static_cast<double>(point.y - top) / area.height;
        x = g.xAxis.minimum + fx * (g.xAxis.maximum - g.xAxis.minimum);
        // Pixel rows grow downwards, graph values upwards.
        y = g.yAxis.maximum - fy * (g.yAxis.maximum - g.yAxis.minimum);
        return 1;
    });
}
