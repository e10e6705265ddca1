#pragma once

// Graph controls: two axes with ranges and value labels, cursors, scaled
// intensity plots and annotations, and the conversion from a pixel of the
// panel to graph coordinates. The plot area's place inside the control is
// part of the model (CtrlAttr::PlotArea...), so the view draws it exactly
// there and pixel conversions agree with what the operator sees.
//
// Contents
//   1. Axes
//   2. Cursors
//   3. Intensity plots
//   4. Annotations
//   5. Pixels to graph coordinates

#include <string>
#include <vector>

#include "UiTypes.h"

// 1. Axes --------------------------------------------------------------------

int SetAxisRange(int panel, int control, Axis axis, double minimum, double maximum);
int GetAxisRange(int panel, int control, Axis axis, double& minimum, double& maximum);
// The axis labels its values as a time of day in this strftime form ("%H:%M"),
// a value being hours since midnight; an empty format shows plain numbers.
int SetAxisTimeFormat(int panel, int control, Axis axis, const std::string& format);
// Value labels: `label` shown at `value` instead of numbers (index -1 appends).
int InsertAxisItem(int panel, int control, Axis axis, int index, const std::string& label,
                   double value);
int ClearAxisItems(int panel, int control, Axis axis);

// 2. Cursors -----------------------------------------------------------------
// Cursors are numbered 1 .. CtrlAttr::NumCursors; new cursors take the
// graph's default colour, a vertical-line style and are not movable.

int SetCursorAttribute(int panel, int control, int cursor, CursorAttr attribute, int value);
int GetCursorAttribute(int panel, int control, int cursor, CursorAttr attribute, int& value);
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int GetGraphCursor(int panel, int control, int cursor, double& x, double& y);

// 3. Intensity plots ---------------------------------------------------------

struct ColorMapEntry {
    double value = 0.0;
    int color = 0;
};

// A grid of xPoints by yPoints values (row-major: the xPoints values of y
// index 0 first), drawn at x = xOffset + i * xGain, y = yOffset + j * yGain,
// each value coloured by the map (entries in ascending order of value; with
// interpolateColors the colours between two entries are blended) and
// `aboveColor` above the last entry. Returns the plot's handle (positive).
int PlotScaledIntensity(int panel, int control, const std::vector<double>& values, int xPoints,
                        int yPoints, double xGain, double xOffset, double yGain, double yOffset,
                        const std::vector<ColorMapEntry>& colorMap, int aboveColor,
                        bool interpolateColors, bool interpolatePixels);
// Deletes a plot, or every plot with plotHandle -1. With drawNow false the
// view keeps showing the old plots until the graph changes again, so a
// redraw that deletes and plots anew never shows an empty graph.
int DeleteGraphPlot(int panel, int control, int plotHandle, bool drawNow);
int GetNumGraphPlots(int panel, int control, int& count);

// 4. Annotations -------------------------------------------------------------
// Annotations are numbered 1.. in the order they were added.

// Adds an annotation at the graph point (x, y) with a caption; returns its
// number.
int AddGraphAnnotation(int panel, int control, double x, double y, const std::string& caption,
                       int xOffset, int yOffset);
// Deletes one annotation, or all with annotation -1.
int DeleteGraphAnnotation(int panel, int control, int annotation);
int GetNumGraphAnnotations(int panel, int control, int& count);
int SetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           int value);
int SetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           const std::string& value);
int GetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           int& value);
int GetAnnotationAttribute(int panel, int control, int annotation, AnnotationAttr attribute,
                           std::string& value);

// 5. Pixels to graph coordinates ---------------------------------------------

// The graph coordinates of a point of the panel. Returns 1 inside the plot
// area (edges included) with x and y set, 0 outside it (x and y untouched),
// or a negative code.
int GetGraphCoordsFromPoint(int panel, int control, Point point, double& x, double& y);
