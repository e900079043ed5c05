// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LoopOverviewWidget.h"

#include "ui/EditorStyle.h"
#include "ui/FocusRingStyle.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor WAVE(0x91, 0xCA, 0x64);
const QColor BACKDROP(0, 0, 0, 110);
const QColor REST(255, 255, 255, 60);
const QColor POSITION(255, 255, 255);
const QColor TEXT_BACKDROP(0, 0, 0, 150);

} // namespace

LoopOverviewWidget::LoopOverviewWidget(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize LoopOverviewWidget::sizeHint() const {
    return {EditorStyle::pixels(150), EditorStyle::pixels(28)};
}

QSize LoopOverviewWidget::minimumSizeHint() const {
    return {EditorStyle::pixels(60), EditorStyle::pixels(28)};
}

void LoopOverviewWidget::setOverview(std::shared_ptr<const LoopOverview> overview) {
    if (overview == overview_)
        return;
    overview_ = std::move(overview);
    columns_.clear();
    update();
}

void LoopOverviewWidget::setFigures(const QString& text) {
    if (text == figures_)
        return;
    figures_ = text;
    setToolTip(text);
    setAccessibleDescription(QString(text).replace('\n', QStringLiteral(", ")));
    update();
}

void LoopOverviewWidget::setPlayPosition(double fraction) {
    if (std::isnan(fraction))
        fraction = -1;
    fraction = fraction < 0 ? -1 : std::min(fraction, 1.0);
    if (fraction == playPosition_)
        return;
    playPosition_ = fraction;
    update();
}

void LoopOverviewWidget::resizeEvent(QResizeEvent* event) {
    columns_.clear();
    QWidget::resizeEvent(event);
}

void LoopOverviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = EditorStyle::pixels(3);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BACKDROP);
    painter.drawRoundedRect(area, radius, radius);

    // Left channel in the upper half, right in the lower, each around its own middle line.
    const qreal inset = EditorStyle::pixels(2);
    const qreal halfHeight = (height() - 2 * inset) / 2.0;
    const qreal middles[2] = {inset + halfHeight / 2, inset + halfHeight * 1.5};
    const qreal reach = halfHeight / 2;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(REST, 1));
    for (const qreal middle : middles)
        painter.drawLine(QPointF(inset, middle), QPointF(width() - inset, middle));

    if (overview_ && !overview_->bins.empty()) {
        const int columns = std::max(0, width() - 2 * static_cast<int>(inset));
        if (static_cast<int>(columns_.size()) != columns)
            columns_ = overviewColumns(*overview_, columns);
        painter.setPen(QPen(WAVE, 1));
        for (int c = 0; c < columns; ++c) {
            const qreal x = inset + c + 0.5;
            for (int ch = 0; ch < 2; ++ch) {
                // Higher values upward; at least one pixel, so silence still shows its line.
                const qreal top = middles[ch] - columns_[c].high[ch] * reach;
                const qreal bottom = middles[ch] - columns_[c].low[ch] * reach;
                painter.drawLine(QPointF(x, std::floor(top)),
                                 QPointF(x, std::max(std::floor(top), std::floor(bottom))));
            }
        }
    }

    if (!figures_.isEmpty()) {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter.setFont(small);
        const QRect room = rect().adjusted(0, 1, -static_cast<int>(inset) - 2, -1);
        const QRect text = painter.boundingRect(room, Qt::AlignRight | Qt::AlignVCenter, figures_);
        painter.fillRect(text.adjusted(-3, 0, 2, 0), TEXT_BACKDROP);
        painter.setPen(Qt::white);
        painter.drawText(room, Qt::AlignRight | Qt::AlignVCenter, figures_);
    }

    if (playPosition_ >= 0) {
        const qreal x = inset + playPosition_ * (width() - 2 * inset);
        painter.setPen(QPen(POSITION, std::max(1, EditorStyle::pixels(1))));
        painter.drawLine(QPointF(x, inset), QPointF(x, height() - inset));
    }
    // Light on the dark face.
    if (hasFocus())
        FocusRingStyle::drawRing(&painter, rect(), POSITION);
}
