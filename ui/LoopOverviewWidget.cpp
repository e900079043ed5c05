// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LoopOverviewWidget.h"

#include "ui/EditorStyle.h"
#include "ui/FocusRingStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor WAVE(0x91, 0xCA, 0x64);
const QColor BACKDROP(0, 0, 0, 110);
const QColor REST(255, 255, 255, 60);
const QColor POSITION(255, 255, 255);
const QColor TEXT_BACKDROP(0, 0, 0, 150);

// The longest figures of a loop with a tempo, for the width of the figures' column.
const QString USUAL_FIGURES = QStringLiteral("0:00.0 \u00b7 000.0 bpm (16ths)");

} // namespace

LoopOverviewWidget::LoopOverviewWidget(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The backdrop is translucent and its corners are round, so what lies behind the widget has to
    // be painted before it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QFont LoopOverviewWidget::figuresFont() const {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

// The widest of the usual figures and each line present, plus 4 pixels of padding on either side,
// in the style's units. Empty figures still reserve the usual width, so the waveform keeps its
// size when they arrive.
int LoopOverviewWidget::figuresWidth() const {
    const QFontMetrics metrics(figuresFont());
    int width = metrics.horizontalAdvance(USUAL_FIGURES);
    for (const QString& line : figures_.split('\n'))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width + EditorStyle::pixels(8);
}

QRect LoopOverviewWidget::waveArea() const {
    return rect().adjusted(0, 0, -figuresWidth() - EditorStyle::pixels(4), 0);
}

QSize LoopOverviewWidget::sizeHint() const {
    const QSize least = minimumSizeHint();
    return {least.width() + EditorStyle::pixels(240), least.height()};
}

QSize LoopOverviewWidget::minimumSizeHint() const {
    // Two lines of figures, and a waveform still worth looking at beside them.
    const int lines = QFontMetrics(figuresFont()).lineSpacing() * 2 + 2;
    return {figuresWidth() + EditorStyle::pixels(4) + EditorStyle::pixels(80),
            std::max(EditorStyle::pixels(28), lines)};
}

void LoopOverviewWidget::setOverview(std::shared_ptr<const LoopOverview> overview) {
    // Compares the pointers, not the contents: an overview changed in place would not be redrawn.
    if (overview == overview_)
        return;
    overview_ = std::move(overview);
    // paintEvent rebuilds the columns only when their number differs from the width, so at an
    // unchanged width the old loop's waveform would stay.
    columns_.clear();
    update();
}

void LoopOverviewWidget::setFigures(const QString& text) {
    if (text == figures_)
        return;
    // Measured before figures_ changes, because figuresWidth() reads it.
    const int widthBefore = figuresWidth();
    figures_ = text;
    // Another column width changes both the room left for the waveform and the size hints, so the
    // layout has to ask again.
    if (figuresWidth() != widthBefore) {
        columns_.clear();
        updateGeometry();
    }
    setToolTip(text);
    setAccessibleDescription(QString(text).replace('\n', QStringLiteral(", ")));
    update();
}

void LoopOverviewWidget::setPlayPosition(double fraction) {
    if (std::isnan(fraction))
        fraction = -1;
    // Every negative value becomes -1 and anything above 1 becomes 1, so repeated calls with no
    // position to show cause no repaint. NaN is replaced first, since it would compare unequal
    // each time.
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
    const QRect wave = waveArea();
    const QRectF area = QRectF(wave).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = EditorStyle::pixels(3);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BACKDROP);
    painter.drawRoundedRect(area, radius, radius);

    // Left channel in the upper half, right in the lower, each around its own middle line.
    const int inset = EditorStyle::pixels(2);
    const qreal halfHeight = (height() - 2 * inset) / 2.0;
    // With a height of 44 and an inset of 2, each half is 20 high, the middles lie at 12 and 32
    // and the reach is 10: left fills 2 to 22, right 22 to 42.
    const qreal middles[2] = {inset + halfHeight / 2, inset + halfHeight * 1.5};
    const qreal reach = halfHeight / 2;
    const int left = wave.left() + inset;
    // A widget narrower than its figures and insets gives 0 columns, not a negative count.
    const int columns = std::max(0, wave.width() - 2 * inset);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(REST, 1));
    for (const qreal middle : middles)
        painter.drawLine(QPointF(left, middle), QPointF(left + columns, middle));

    if (overview_ && !overview_->bins.empty() && columns > 0) {
        // Built on the first paint after a change and kept, so a moving play position does not
        // recompute the envelope.
        if (static_cast<int>(columns_.size()) != columns)
            columns_ = overviewColumns(*overview_, columns);
        painter.setPen(QPen(WAVE, 1));
        for (int c = 0; c < columns; ++c) {
            const qreal x = left + c + 0.5;
            for (int ch = 0; ch < 2; ++ch) {
                // Higher values upward; at least one pixel, so silence still shows its line.
                const qreal top = middles[ch] - columns_[c].high[ch] * reach;
                // Around a middle of 12 with a reach of 10, a high of 0.5 and a low of -0.25 give
                // 7 and 14.5, drawn from 7 to 14.
                const qreal bottom = middles[ch] - columns_[c].low[ch] * reach;
                painter.drawLine(QPointF(x, std::floor(top)),
                                 QPointF(x, std::max(std::floor(top), std::floor(bottom))));
            }
        }
    }

    if (playPosition_ >= 0) {
        // Measured along the same columns as the waveform: at 0.25 of 200 columns the line stands
        // 50 pixels from the left edge.
        const qreal x = left + playPosition_ * columns;
        painter.setPen(QPen(POSITION, std::max(1, EditorStyle::pixels(1))));
        painter.drawLine(QPointF(x, inset), QPointF(x, height() - inset));
    }

    if (!figures_.isEmpty()) {
        const QRect column(width() - figuresWidth(), 0, figuresWidth(), height());
        painter.fillRect(column, TEXT_BACKDROP);
        // Must be the font figuresWidth() measures with, or the text may not fit its column.
        painter.setFont(figuresFont());
        painter.setPen(Qt::white);
        painter.drawText(column.adjusted(EditorStyle::pixels(4), 0, -EditorStyle::pixels(4), 0),
                         Qt::AlignRight | Qt::AlignVCenter, figures_);
    }
    // Light on the dark face.
    if (hasFocus())
        FocusRingStyle::drawRing(&painter, rect(), POSITION);
}
