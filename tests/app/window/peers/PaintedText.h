// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineF>
#include <QRectF>
#include <QString>
#include <vector>

class QWidget;

// What a widget paints of itself (its children left out), as the layout check reads it: each
// piece of text with the room it takes and the clip it was drawn in, and each line drawn (the
// waveform, the rest lines, the position line of an overview).
struct PaintedText {
    QString text;
    QRectF at;   // in the widget's coordinates
    QRectF clip; // empty when drawn without a clip
    qreal baseline = 0;
};

struct Painted {
    std::vector<PaintedText> texts;
    std::vector<QLineF> lines;
    // The bounds of everything drawn: texts, lines, shapes and pictures.
    std::vector<QRectF> drawn;
};

Painted paintedBy(QWidget* widget);

// Whether the line crosses (or lies in) the rectangle.
bool crosses(const QLineF& line, const QRectF& rect);
