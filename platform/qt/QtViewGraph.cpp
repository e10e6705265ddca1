/*
 * Draws a graph control with Qt and turns mouse input on it into cursor moves and events. A
 * snapshot arrives through ApplyKind and SetGraph, which renders the intensity plots to pictures
 * ahead of time; paintEvent then scales these pictures and lays cursors, frame, axis labels and
 * annotations over them. Painting and hit testing share the same axis-to-pixel conversions and
 * caption boxes, so a hit matches what is drawn. The mouse handlers keep the number of the dragged
 * cursor between press and release. Items are numbered from 1, cursors first and annotations after
 * them, and 0 means no item.
 */
#include "QtViewGraph.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UiGraph.h"
#include "UserInterface.h"

namespace qtview {

namespace {

constexpr int kCursorReach = 3;  // pixels either side of a cursor that hit it
constexpr int kLabelSpacing = 60;

// The four-iterator form of std::equal also compares lengths, so maps of different size are
// unequal rather than read past the end. The doubles are compared exactly: a tiny difference costs
// no more than a fresh rendering.
bool SameMap(const std::vector<ColorMapEntry>& a, const std::vector<ColorMapEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ColorMapEntry& x, const ColorMapEntry& y) {
                          return x.value == y.value && x.color == y.color;
                      });
}

// Mixes each channel separately, with t from 0 (from) to 1 (to). A channel going from 0 to 255 at
// t = 0.4 becomes 102.
QRgb Blend(int from, int to, double t) {
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return qRgb(channel(ColorRed(from), ColorRed(to)), channel(ColorGreen(from), ColorGreen(to)),
                channel(ColorBlue(from), ColorBlue(to)));
}

QRgb MapColor(double value, const IntensityPlotSnapshot& plot) {
    const std::vector<ColorMapEntry>& map = plot.colorMap;
    // Without a map there is no front or back to look at, so this test has to come before the
    // range tests below.
    if (map.empty()) {
        return ToQColor(plot.aboveColor).rgb();
    }
    if (value > map.back().value) {
        return ToQColor(plot.aboveColor).rgb();
    }
    if (value <= map.front().value) {
        return ToQColor(map.front().color).rgb();
    }
    // The first entry at or above the value; the map is in ascending order.
    auto upper =
        std::lower_bound(map.begin(), map.end(), value,
                         [](const ColorMapEntry& entry, double v) { return entry.value < v; });
    // The range tests above leave a finite value higher than the first entry and no higher than
    // the last, so upper has an entry before it. Without interpolation an entry's colour holds
    // from its own value up to the next: with entries at 0 and 10, a value of 4 takes the colour
    // of 0, and 10 takes its own.
    if (upper->value == value || !plot.interpolateColors) {
        return ToQColor(upper->value == value ? upper->color : (upper - 1)->color).rgb();
    }
    const ColorMapEntry& lower = *(upper - 1);
    // With entries at 0 and 10, a value of 4 gives t = 0.4. The divisor is above zero because
    // lower lies below the value and upper above it.
    const double t = (value - lower.value) / (upper->value - lower.value);
    return Blend(lower.color, upper->color, t);
}

QImage RenderPlot(const IntensityPlotSnapshot& plot) {
    // Format_RGB32 stores one 32-bit QRgb per pixel, which is what lets the scan lines below be
    // written as QRgb arrays.
    QImage image(plot.xPoints, plot.yPoints, QImage::Format_RGB32);
    const std::vector<double>& values = *plot.values;
    for (int j = 0; j < plot.yPoints; ++j) {
        // Image rows run downwards, graph values upwards.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(plot.yPoints - 1 - j));
        for (int i = 0; i < plot.xPoints; ++i) {
            // The grid is stored row by row, xPoints values to a row. The cast makes the index
            // arithmetic run in std::size_t, so a large grid does not overflow int.
            line[i] = MapColor(values[static_cast<std::size_t>(j) * plot.xPoints + i], plot);
        }
    }
    return image;
}

// A time of day in a strftime-like form: %H, %M and %S of hours since
// midnight; other characters as they stand.
QString TimeOfDay(double hours, const std::string& format) {
    // Rounding to whole seconds before splitting lets the carry reach all fields: 1.99999 hours is
    // 7199.964 seconds, which becomes 7200 and prints as 02:00:00, not 01:59:60. Hours are not
    // wrapped, so the end of a day reads 24.
    const long long seconds = std::llround(hours * 3600.0);
    const long long parts[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    QString text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            const char field = format[++i];
            const int which = field == 'H' ? 0 : field == 'M' ? 1 : field == 'S' ? 2 : -1;
            if (which >= 0) {
                text += QString::number(parts[which]).rightJustified(2, '0');
            } else {
                // An unknown field loses its percent sign and keeps its letter, so "%%" prints one
                // percent sign. A lone percent sign at the end of the format takes the branch
                // below and is kept.
                text += QChar(field);
            }
        } else {
            text += QChar(c);
        }
    }
    return text;
}

// A step of 1, 2 or 5 times a power of ten that puts labels at least
// kLabelSpacing pixels apart.
double NiceStep(double range, int pixels, bool hours) {
    // The distance in axis units that kLabelSpacing pixels cover. The range must be above zero,
    // since the logarithm below has no finite result otherwise; PaintAxes checks this before both
    // of its calls.
    const double wanted = range * kLabelSpacing / std::max(1, pixels);
    if (hours) {
        // These steps all divide 24 evenly, so labels fall on the same times in each day. A range
        // of 24 hours over 600 pixels wants 2.4 and gets 3.
        for (double step : {0.25, 0.5, 1.0, 2.0, 3.0, 4.0, 6.0, 12.0}) {
            if (step >= wanted) {
                return step;
            }
        }
        return 24.0;
    }
    // The power of ten at or below the wanted step. A range of 100 over 400 pixels wants 15: the
    // magnitude is 10, factor 1 is too small and factor 2 gives 20, which is 80 pixels between
    // labels.
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= wanted) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

}  // namespace

GraphWidget::GraphWidget(QWidget* parent, int panel, int control)
    : QWidget(parent), panel_(panel), control_(control) {}

void GraphWidget::SetGraph(GraphSnapshot&& graph) {
    graph_ = std::move(graph);
    // A plot keeps its picture while its grid and colours stay the same:
    // grids are shared, so the same grid comes back as the same pointer.
    std::vector<PlotImage> images;
    // images_ must stay parallel to graph_.plots, because paintEvent pairs them by index. A plot
    // that cannot be rendered therefore still adds an entry, with a null image.
    for (const IntensityPlotSnapshot& plot : graph_.plots) {
        auto same = std::find_if(images_.begin(), images_.end(), [&plot](const PlotImage& p) {
            // The grid is compared by pointer and not by content, so changed values must come in
            // under a new pointer to be seen. Offsets, gains and interpolatePixels are left out
            // because paintEvent applies them while drawing; moving or scaling a plot needs no new
            // picture.
            return p.values == plot.values && p.aboveColor == plot.aboveColor &&
                   p.interpolateColors == plot.interpolateColors &&
                   SameMap(p.colorMap, plot.colorMap);
        });
        if (same != images_.end()) {
            images.push_back(*same);
            continue;
        }
        PlotImage image;
        image.values = plot.values;
        image.colorMap = plot.colorMap;
        image.aboveColor = plot.aboveColor;
        image.interpolateColors = plot.interpolateColors;
        // RenderPlot indexes the grid without checks, so a missing, empty or wrongly sized one is
        // stopped here.
        if (plot.values && plot.xPoints > 0 && plot.yPoints > 0 &&
            plot.values->size() == static_cast<std::size_t>(plot.xPoints) * plot.yPoints) {
            image.image = RenderPlot(plot);
        }
        images.push_back(std::move(image));
    }
    images_ = std::move(images);
    update();
}

double GraphWidget::XToPixel(double x) const {
    const AxisSnapshot& a = graph_.xAxis;
    const double range = a.maximum - a.minimum;
    // An axis of 0 to 24 over a plot area with left 50 and width 480 puts 6 at pixel 170. An axis
    // with no range puts all values on the left edge instead of dividing by zero.
    return graph_.plotArea.left +
           (range != 0 ? (x - a.minimum) / range : 0) * graph_.plotArea.width;
}

double GraphWidget::YToPixel(double y) const {
    const AxisSnapshot& a = graph_.yAxis;
    const double range = a.maximum - a.minimum;
    // Measured from the maximum down, since pixel rows grow downwards while axis values grow
    // upwards. With no range, all values land on the top edge.
    return graph_.plotArea.top +
           (range != 0 ? (a.maximum - y) / range : 0) * graph_.plotArea.height;
}

double GraphWidget::PixelToX(double px) const {
    const AxisSnapshot& a = graph_.xAxis;
    const double width = std::max(1, graph_.plotArea.width);
    // The inverse of XToPixel; with left 50, width 480 and an axis of 0 to 24, pixel 170 gives 6
    // again. The width is held at 1 or more so that a collapsed plot area does not divide by zero.
    return a.minimum + (px - graph_.plotArea.left) / width * (a.maximum - a.minimum);
}

double GraphWidget::PixelToY(double py) const {
    const AxisSnapshot& a = graph_.yAxis;
    const double height = std::max(1, graph_.plotArea.height);
    return a.maximum - (py - graph_.plotArea.top) / height * (a.maximum - a.minimum);
}

QRect GraphWidget::CaptionRect(const AnnotationSnapshot& annotation) const {
    const QFontMetrics metrics(font());
    const QString caption = ToQString(annotation.caption);
    QPoint origin;
    // The offset counts either from the corner of the plot area, so the caption stays put when the
    // axes change, or from the annotated point, so it moves along with it.
    if (annotation.offsetMode == OFFSET_FROM_PLOT_AREA) {
        origin = QPoint(graph_.plotArea.left, graph_.plotArea.top);
    } else {
        origin = QPoint(static_cast<int>(std::lround(XToPixel(annotation.x))),
                        static_cast<int>(std::lround(YToPixel(annotation.y))));
    }
    // The extra 6 and 2 pixels leave a margin around the text. Both paintEvent and ItemAt use this
    // box, so a change here moves the clickable area too.
    return QRect(origin + QPoint(annotation.xOffset, annotation.yOffset),
                 QSize(metrics.horizontalAdvance(caption) + 6, metrics.height() + 2));
}

void GraphWidget::PaintAxes(QPainter& painter) const {
    const Rect& area = graph_.plotArea;
    const QFontMetrics metrics(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const AxisSnapshot& x = graph_.xAxis;
    if (x.maximum > x.minimum) {
        const bool hours = !x.timeFormat.empty();
        const double step = NiceStep(x.maximum - x.minimum, area.width, hours);
        // Starts at the first multiple of the step that is not below the minimum: a minimum of 7
        // with step 5 starts at 10. The small allowance keeps the last label when repeated
        // addition ends slightly above the maximum.
        for (double value = std::ceil(x.minimum / step) * step; value <= x.maximum + step * 1e-9;
             value += step) {
            const int px = static_cast<int>(std::lround(XToPixel(value)));
            const QString text =
                hours ? TimeOfDay(value, x.timeFormat) : QString::number(value, 'g', 6);
            painter.drawLine(px, area.top + area.height, px, area.top + area.height + 3);
            const int width = metrics.horizontalAdvance(text) + 2;
            // The labels at the ends stay inside the control.
            const int left = std::clamp(px - width / 2, 0, std::max(0, this->width() - width));
            painter.drawText(QRect(left, area.top + area.height + 3, width, metrics.height()),
                             Qt::AlignCenter, text);
        }
    }
    const AxisSnapshot& y = graph_.yAxis;
    auto yLabel = [&](double value, const QString& text) {
        const int py = static_cast<int>(std::lround(YToPixel(value)));
        painter.drawLine(area.left - 3, py, area.left, py);
        painter.drawText(QRect(0, py - metrics.height() / 2, area.left - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    };
    // Given items replace the computed labels altogether, and they are drawn even when the axis
    // has no range.
    if (!y.items.empty()) {
        for (const auto& [label, value] : y.items) {
            yLabel(value, ToQString(label));
        }
    } else if (y.maximum > y.minimum) {
        const double step = NiceStep(y.maximum - y.minimum, area.height, false);
        for (double value = std::ceil(y.minimum / step) * step; value <= y.maximum + step * 1e-9;
             value += step) {
            yLabel(value, QString::number(value, 'g', 6));
        }
    }
}

void GraphWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area(graph_.plotArea.left, graph_.plotArea.top, graph_.plotArea.width,
                     graph_.plotArea.height);
    painter.fillRect(area, Qt::white);
    painter.save();
    // The clip holds for plots and cursors, which may reach beyond the axes. It is lifted by
    // restore() before the frame, axes and annotations, since labels and captions may lie outside
    // the plot area.
    painter.setClipRect(area);
    for (std::size_t i = 0; i < images_.size() && i < graph_.plots.size(); ++i) {
        const IntensityPlotSnapshot& plot = graph_.plots[i];
        if (images_[i].image.isNull()) {
            continue;
        }
        // Each value is drawn centred on its point, one gain wide.
        const double left = XToPixel(plot.xOffset - plot.xGain / 2);
        const double right = XToPixel(plot.xOffset + (plot.xPoints - 0.5) * plot.xGain);
        const double top = YToPixel(plot.yOffset + (plot.yPoints - 0.5) * plot.yGain);
        const double bottom = YToPixel(plot.yOffset - plot.yGain / 2);
        // Whole pixels: plots that meet (the two halves of a day, one day
        // and the next) share an edge with no seam between them.
        auto pixel = [](double v) { return static_cast<int>(std::lround(v)); };
        // A QRect built from two corners includes both, hence the -1. If two plots meet at pixel
        // 20.6, the edge rounds to 21 for both: the first ends with pixel 20 and the next begins
        // with 21.
        const QRect target(
            QPoint(pixel(std::min(left, right)), pixel(std::min(top, bottom))),
            QPoint(pixel(std::max(left, right)) - 1, pixel(std::max(top, bottom)) - 1));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, plot.interpolatePixels);
        painter.drawImage(target, images_[i].image);
    }
    for (const CursorSnapshot& cursor : graph_.cursors) {
        painter.setPen(QPen(ToQColor(cursor.color), 1));
        const double px = XToPixel(cursor.x);
        const double py = YToPixel(cursor.y);
        // Each test leaves out one line, so a cross gets both. The small square marks the cursor's
        // point in any style.
        if (cursor.style != CURSOR_HORIZONTAL_LINE) {
            painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        }
        if (cursor.style != CURSOR_VERTICAL_LINE) {
            painter.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(px - 2.5, py - 2.5, 5, 5));
    }
    painter.restore();
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    PaintAxes(painter);
    for (const AnnotationSnapshot& annotation : graph_.annotations) {
        const QColor glyph = ToQColor(annotation.glyphColor);
        if (glyph.alpha() != 0) {
            painter.setPen(glyph);
            painter.drawEllipse(QPointF(XToPixel(annotation.x), YToPixel(annotation.y)), 2, 2);
        }
        const QRect box = CaptionRect(annotation);
        const QColor background = ToQColor(annotation.captionBgColor);
        if (background.alpha() != 0) {
            painter.fillRect(box, background);
        }
        painter.setPen(ToQColor(annotation.captionColor));
        painter.drawText(box, Qt::AlignCenter, ToQString(annotation.caption));
    }
}

int GraphWidget::ItemAt(QPoint point) const {
    const int cursors = static_cast<int>(graph_.cursors.size());
    // Annotations lie on top: they are hit first, the last drawn first.
    for (int i = static_cast<int>(graph_.annotations.size()) - 1; i >= 0; --i) {
        if (CaptionRect(graph_.annotations[static_cast<std::size_t>(i)]).contains(point)) {
            // With two cursors, the first annotation is item 3.
            return cursors + i + 1;
        }
    }
    // One pixel larger than the plot area, because a dragged cursor can stop exactly at left +
    // width or top + height, which a QRect of the plain size does not contain.
    const QRect area(graph_.plotArea.left, graph_.plotArea.top, graph_.plotArea.width + 1,
                     graph_.plotArea.height + 1);
    if (!area.contains(point)) {
        return 0;
    }
    // Where cursors overlap, the one with the lowest number wins.
    for (int i = 0; i < cursors; ++i) {
        const CursorSnapshot& cursor = graph_.cursors[static_cast<std::size_t>(i)];
        const bool nearX = std::abs(point.x() - XToPixel(cursor.x)) <= kCursorReach;
        const bool nearY = std::abs(point.y() - YToPixel(cursor.y)) <= kCursorReach;
        if ((cursor.style == CURSOR_VERTICAL_LINE && nearX) ||
            (cursor.style == CURSOR_HORIZONTAL_LINE && nearY) ||
            (cursor.style == CURSOR_CROSS && (nearX || nearY))) {
            return i + 1;
        }
    }
    return 0;
}

bool GraphWidget::AnnotationAt(QPoint point) const {
    return ItemAt(point) > static_cast<int>(graph_.cursors.size());
}

void GraphWidget::mousePressEvent(QMouseEvent* event) {
    // Cleared before the button test, so a press of another button also ends a drag in progress.
    dragging_ = 0;
    releaseCommitted_ = false;
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int item = ItemAt(event->position().toPoint());
    // Annotations and fixed cursors do not start a drag, but releasing over them still commits,
    // because CommitRelease looks the item up again.
    if (item >= 1 && item <= static_cast<int>(graph_.cursors.size()) &&
        graph_.cursors[static_cast<std::size_t>(item - 1)].movable) {
        dragging_ = item;
    }
}

void GraphWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == 0 || (event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    const Rect& a = graph_.plotArea;
    // Clamping in pixels lets the pointer leave the plot area during a drag while the cursor waits
    // at the edge.
    const double px = std::clamp(event->position().x(), static_cast<double>(a.left),
                                 static_cast<double>(a.left + a.width));
    const double py = std::clamp(event->position().y(), static_cast<double>(a.top),
                                 static_cast<double>(a.top + a.height));
    // The widget's own snapshot is changed as well, so the repaint shows the new position without
    // waiting for another SetGraph.
    CursorSnapshot& cursor = graph_.cursors[static_cast<std::size_t>(dragging_ - 1)];
    cursor.x = PixelToX(px);
    cursor.y = PixelToY(py);
    // The position is passed on before the event that reports it is posted; the other order would
    // announce a change not yet handed over.
    SetGraphCursor(panel_, control_, dragging_, cursor.x, cursor.y);
    PostInput(panel_, control_, EVENT_VAL_CHANGED, 0, dragging_);
    update();
}

void GraphWidget::CommitRelease(QPoint point) {
    // A dragged cursor takes precedence over whatever lies under the point, since the pointer may
    // have left it behind at the edge of the plot area.
    const int item = dragging_ != 0 ? dragging_ : ItemAt(point);
    dragging_ = 0;
    // Set even when no item was hit. If this method runs ahead of the mouse release event, the
    // flag makes mouseReleaseEvent drop that release, so one click does not commit twice.
    releaseCommitted_ = true;
    if (item > 0) {
        PostInput(panel_, control_, EVENT_COMMIT, 0, item);
    }
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (releaseCommitted_) {
        releaseCommitted_ = false;
        return;
    }
    CommitRelease(event->position().toPoint());
    // This release has itself been handled, so the flag is taken back; left set, it would swallow
    // the next one.
    releaseCommitted_ = false;
}

// The widget starts with no graph; ApplyKind supplies it. It is created as a child of parent,
// which deletes it under Qt's ownership rules.
GraphControlView::GraphControlView(int panel, const ControlSnapshot& s, QWidget* parent)
    : ControlView(panel, s), graph_(new GraphWidget(parent, panel, s.control)) {
    SetWidget(graph_);
}

void GraphControlView::ApplyKind(ControlSnapshot& now, const ControlSnapshot*) {
    // A snapshot without a graph leaves the current one on display. Otherwise the graph is moved
    // out, so now.graph must not be read for its contents after this call.
    if (now.graph) {
        graph_->SetGraph(std::move(*now.graph));
    }
}

}  // namespace qtview
