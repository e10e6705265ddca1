/*
 * A QPainter opened on a RecordingDevice gets the device's TextRecorder from paintEngine(). State
 * changes reach updateState, which keeps the current transform, and drawTextItem then appends an
 * entry placed through that transform. Entries stay in painting order and add up over successive
 * painters, since neither begin nor end clears them.
 */
#pragma once

// A paint device that draws nothing and keeps every text painted on it,
// with its font and pen position: what the layout and the table tests read
// back to tell whether a text fits where the view draws it.

#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTextItem>
#include <QTransform>

#include <climits>
#include <vector>

struct DrawnText {
    QPointF baseline;  // the pen position, in the painted device's coordinates
    QFont font;
    QString text;
};

class TextRecorder : public QPaintEngine {
  public:
    // With all features claimed, QPainter leaves transforms to the engine, so text positions
    // arrive untransformed.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& changed) override {
        if ((changed.state() & QPaintEngine::DirtyTransform) != 0) {
            transform_ = changed.transform();
        }
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        // With the painter translated by (10, 20), text at (5, 12) is kept at (15, 32). Only the
        // position is mapped: under a scale the font keeps its unscaled size.
        drawn.push_back({transform_.map(at), item.font(), item.text()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    // Text that arrives as a path leaves no entry.
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnText> drawn;

  private:
    QTransform transform_;
};

class RecordingDevice : public QPaintDevice {
  public:
    explicit RecordingDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<DrawnText>& Drawn() const { return engine_.drawn; }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                // 25.4 mm per inch over 96 dots, in integers: 960 pixels give 254 mm, and 100 give
                // 26, rounded down. It must agree with the DPI below.
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // The same ratio of 1, in Qt's fixed-point form.
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    QSize size_;
    // Mutable because the const paintEngine() hands out a non-const pointer.
    mutable TextRecorder engine_;
};
