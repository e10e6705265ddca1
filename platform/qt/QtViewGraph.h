#pragma once

// The graph control's view: a painted widget with the plot area where the
// model puts it, the axes and their labels, the scaled intensity plots in
// their colour maps, the cursors and the annotations. A click on a cursor
// or an annotation commits it; a movable cursor follows a drag.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

#include "QtViewInternal.h"

namespace qtview {

class GraphWidget : public QWidget {
  public:
    GraphWidget(QWidget* parent, int panel, int control);
    void SetGraph(GraphSnapshot&& graph);
    // The item under a point of the widget: cursors 1..n, then annotations
    // n+1..; 0 for none.
    int ItemAt(QPoint point) const;
    // Whether an annotation's caption lies under a point of the widget.
    bool AnnotationAt(QPoint point) const;
    // A left release at a point of the widget: commits the item it acts on
    // (the cursor dragged, or the item under the point). The window calls it
    // before it reports the release's click-up, so that a click on a label
    // reaches the program as that label's commit first; the widget's own
    // release then commits nothing more.
    void CommitRelease(QPoint point);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    struct PlotImage {
        std::shared_ptr<const std::vector<double>> values;
        std::vector<ColorMapEntry> colorMap;
        int aboveColor = 0;
        bool interpolateColors = false;
        QImage image;
    };

    double XToPixel(double x) const;
    double YToPixel(double y) const;
    double PixelToX(double px) const;
    double PixelToY(double py) const;
    QRect CaptionRect(const AnnotationSnapshot& annotation) const;
    void PaintAxes(QPainter& painter) const;

    int panel_;
    int control_;
    GraphSnapshot graph_;
    std::vector<PlotImage> images_;
    int dragging_ = 0;
    bool releaseCommitted_ = false;
};

class GraphControlView : public ControlView {
  public:
    GraphControlView(int panel, const ControlSnapshot& snapshot, QWidget* parent);

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override;

  private:
    GraphWidget* graph_;
};

}  // namespace qtview
