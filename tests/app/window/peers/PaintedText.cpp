// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaintedText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

namespace {

// Takes every drawing call as it comes (all features claimed, so that the painter hands over
// text as text and lines as lines) and keeps the texts and lines.
class RecordingEngine : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawEllipse(const QRectF&) override {}

    void drawLines(const QLineF* lines, int count) override {
        const QTransform transform = painter()->combinedTransform();
        for (int i = 0; i < count; ++i)
            painted.lines.push_back(transform.map(lines[i]));
    }
    void drawTextItem(const QPointF& baseline, const QTextItem& item) override {
        const QTransform transform = painter()->combinedTransform();
        const QRectF at(baseline.x(), baseline.y() - item.ascent(), item.width(),
                        item.ascent() + item.descent());
        QRectF clip;
        if (painter()->hasClipping())
            clip = transform.mapRect(painter()->clipBoundingRect());
        painted.texts.push_back({item.text(), transform.mapRect(at), clip});
    }

    Painted painted;
};

// A device of the widget's size and density whose engine records.
class RecordingDevice : public QPaintDevice {
  public:
    explicit RecordingDevice(const QWidget* widget) : widget_(widget) {}
    QPaintEngine* paintEngine() const override { return &engine; }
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
    const QWidget* widget_;
};

} // namespace

Painted paintedBy(QWidget* widget) {
    RecordingDevice device(widget);
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return std::move(device.engine.painted);
}

bool crosses(const QLineF& line, const QRectF& rect) {
    if (rect.contains(line.p1()) || rect.contains(line.p2()))
        return true;
    const QLineF edges[] = {{rect.topLeft(), rect.topRight()},
                            {rect.topRight(), rect.bottomRight()},
                            {rect.bottomRight(), rect.bottomLeft()},
                            {rect.bottomLeft(), rect.topLeft()}};
    for (const QLineF& edge : edges)
        if (line.intersects(edge, nullptr) == QLineF::BoundedIntersection)
            return true;
    return false;
}
