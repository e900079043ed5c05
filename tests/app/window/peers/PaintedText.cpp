// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/window/peers/PaintedText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTextItem>
#include <QWidget>

namespace {

// Takes every drawing call as it comes (all features claimed, so that the painter hands over
// text as text and lines as lines) and keeps the texts and lines.
class RecordingEngine : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter refuses to become active on a device whose engine answers false here, so nothing
    // would be drawn or recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is tracked between calls: each recording method reads the transform and the clip
    // from painter() at the moment of drawing.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF& at, const QPixmap&, const QRectF&) override { drew(at); }
    void drawPath(const QPainterPath& path) override { drew(path.boundingRect()); }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            drew(rects[i]);
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i)
            drew(rects[i]);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        // The mode is ignored, so an open polyline counts with the same bounding box as a filled
        // polygon.
        drew(QPolygonF(QVector<QPointF>(points, points + count)).boundingRect());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode) override {
        drew(QPolygon(QVector<QPoint>(points, points + count)).boundingRect());
    }
    void drawEllipse(const QRectF& at) override { drew(at); }

    void drawLines(const QLineF* lines, int count) override {
        // Maps the painter's logical coordinates to the device's, so that what is recorded under
        // different translations can be compared.
        const QTransform transform = painter()->combinedTransform();
        for (int i = 0; i < count; ++i) {
            painted.lines.push_back(transform.map(lines[i]));
            const QLineF& line = painted.lines.back();
            // A line may run right to left and has no thickness, hence the normalizing and the
            // half unit on each side: (10,5) to (2,5) becomes a box at (1.5,4.5), 9 wide and 1
            // high. Lines are kept whole here, even where the painter clips them.
            painted.drawn.push_back(
                QRectF(line.p1(), line.p2()).normalized().adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
    void drawTextItem(const QPointF& baseline, const QTextItem& item) override {
        const QTransform transform = painter()->combinedTransform();
        // The point given is the left end of the baseline, so the box starts an ascent above it:
        // baseline 20, ascent 10 and descent 3 give a box from 10 to 23.
        const QRectF at(baseline.x(), baseline.y() - item.ascent(), item.width(),
                        item.ascent() + item.descent());
        QRectF clip;
        if (painter()->hasClipping())
            clip = transform.mapRect(painter()->clipBoundingRect());
        // The text's box is not cut by the clip; both are stored, so that a reader can tell when
        // text reaches outside it.
        painted.texts.push_back(
            {item.text(), transform.mapRect(at), clip, transform.map(baseline).y()});
        painted.drawn.push_back(painted.texts.back().at);
    }

  private:
    void drew(const QRectF& at) {
        QRectF bounds = painter()->combinedTransform().mapRect(at);
        // The clip comes in logical coordinates too, and is mapped before being intersected with
        // the already mapped bounds.
        if (painter()->hasClipping())
            bounds &= painter()->combinedTransform().mapRect(painter()->clipBoundingRect());
        // Shapes clipped away entirely, or with no width or height, leave no entry.
        if (!bounds.isEmpty())
            painted.drawn.push_back(bounds);
    }

  public:
    Painted painted;
};

// A device of the widget's size and density whose engine records.
class RecordingDevice : public QPaintDevice {
  public:
    explicit RecordingDevice(const QWidget* widget) : widget_(widget) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but has to hand out a pointer through which the
    // engine can be changed.
    mutable RecordingEngine engine;

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return widget_->width();
        case PdmHeight:
            return widget_->height();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scale itself stands for a ratio of 1.0, in agreement with the case above, so one
            // device unit stays one widget unit.
            return static_cast<int>(devicePixelRatioFScale());
        case PdmWidthMM:
            return widget_->widthMM();
        case PdmHeightMM:
            return widget_->heightMM();
        case PdmNumColors:
            return widget_->colorCount();
        case PdmDepth:
            return widget_->depth();
        case PdmDpiX:
            return widget_->logicalDpiX();
        case PdmDpiY:
            return widget_->logicalDpiY();
        case PdmPhysicalDpiX:
            return widget_->physicalDpiX();
        case PdmPhysicalDpiY:
            return widget_->physicalDpiY();
        }
        return 0;
    }

  private:
    // Not owned; the widget has to outlive the device.
    const QWidget* widget_;
};

} // namespace

Painted paintedBy(QWidget* widget) {
    RecordingDevice device(widget);
    // The empty region means the whole widget, and the empty flags replace defaults that would
    // draw the children as well.
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    // The move is spelled out because a member of a local object would otherwise be copied on
    // return.
    return std::move(device.engine.painted);
}

bool crosses(const QLineF& line, const QRectF& rect) {
    // Catches a line lying wholly inside, which meets no edge.
    if (rect.contains(line.p1()) || rect.contains(line.p2()))
        return true;
    const QLineF edges[] = {{rect.topLeft(), rect.topRight()},
                            {rect.topRight(), rect.bottomRight()},
                            {rect.bottomRight(), rect.bottomLeft()},
                            {rect.bottomLeft(), rect.topLeft()}};
    // Finds lines passing right through: with a 10 by 10 rectangle at the origin, (-5,5) to (15,5)
    // has both ends outside but meets the right edge at (10,5). A bounded intersection lies on
    // both segments, not merely on their extensions.
    for (const QLineF& edge : edges)
        if (line.intersects(edge, nullptr) == QLineF::BoundedIntersection)
            return true;
    return false;
}
