// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PanelDropMark.h"

#include "ui/EditorStyle.h"

#include <QPainter>

namespace {

// Bright on the dark pattern and on the panels' grey alike.
const QColor MARK(255, 179, 71);

} // namespace

// Draws the mark as a child of the panel column: each show call stores the shape, sets the
// geometry and raises the widget above its sibling panels.
PanelDropMark::PanelDropMark(QWidget* column) : QWidget(column) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Drop place"));
    hide();
}

void PanelDropMark::showBar(int y) {
    frame_ = false;
    const int thick = EditorStyle::pixels(6);
    // With a thickness of 6 and y at 100, the bar covers 97 to 102.
    setGeometry(0, y - thick / 2, parentWidget()->width(), thick);
    show();
    raise();
    update();
}

void PanelDropMark::showFrame(const QRect& around) {
    frame_ = true;
    setGeometry(around);
    show();
    raise();
    update();
}

void PanelDropMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!frame_) {
        painter.fillRect(rect(), MARK);
        return;
    }
    const int pen = EditorStyle::pixels(4);
    painter.setPen(QPen(MARK, pen));
    // The pen is centred on its line, so the rectangle is drawn in to keep the stroke from being
    // clipped: at width 100 and pen 4 the lines lie at 2 and 98.
    painter.drawRect(rect().adjusted(pen / 2, pen / 2, -(pen + 1) / 2, -(pen + 1) / 2));
}
