// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlayButton.h"

#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "audio/LoopPlayer.h"
#include "model/Preset.h"
#include "ui/EditorStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

// Toggles playback of one loop and shows whether it is playing. A click only asks the shared
// LoopPlayer to toggle; the glyph changes when the player's playing signal comes back and refresh
// reads the state again. refresh leaves the result in stopShown_, which paintEvent uses to choose
// between a square and a triangle. A failure signal for this loop ends in a popup.
PlayButton::PlayButton(EditorContext& context, Preset* preset, int loopNum, QWidget* parent)
    : QPushButton(parent), context(context), preset(preset), loopNum(loopNum) {
    // As wide as it is tall beside the loop's text buttons; the spare width stays with them.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    LoopPlayer* player = LoopPlayer::instance();
    connect(this, &QPushButton::clicked, this,
            [this] { LoopPlayer::instance()->toggle(this->preset, this->loopNum); });
    connect(player, &LoopPlayer::playing, this, &PlayButton::playingChanged);
    connect(player, &LoopPlayer::failed, this, &PlayButton::playFailed);
    refresh();
}

void PlayButton::refresh() {
    LoopPlayer* player = LoopPlayer::instance();
    const QString unavailable = player->unavailableReason();
    stopShown_ = player->isPlaying(preset->presetNum, loopNum);
    // Loop numbers start at 1 and loopRec at 0: loop 1 reads entry 0, any other number entry 1.
    setEnabled(unavailable.isEmpty() && preset->loopRec[loopNum == 1 ? 0 : 1]);
    const QString action =
        stopShown_ ? QStringLiteral("Stop Loop %1") : QStringLiteral("Play Loop %1");
    setAccessibleName(action.arg(loopNum));
    setToolTip(unavailable.isEmpty() ? action.arg(loopNum) : unavailable);
    update();
}

// One player serves all the buttons, so signals for other slots or loops are dropped here. The
// flag goes unused because refresh asks the player itself.
void PlayButton::playingChanged(int slot, int loop, bool) {
    if (slot == preset->presetNum && loop == loopNum)
        refresh();
}

void PlayButton::playFailed(int slot, int loop, const QString& reason) {
    // Without this test each button would open its own popup for the same failure.
    if (slot != preset->presetNum || loop != loopNum)
        return;
    context.controller.createPopup(QStringLiteral("Playback Stopped"),
                                   QStringLiteral("Loop %1 of %2 could not be played: %3")
                                       .arg(loopNum)
                                       .arg(QString::fromStdString(preset->presetTitle))
                                       .arg(reason));
}

QSize PlayButton::sizeHint() const {
    // Multiplying before dividing keeps the half in whole numbers: a height of 24 gives a width of
    // 36, 25 gives 37.
    const QSize text = QPushButton::sizeHint();
    // A little wider than tall, as tall as the buttons beside it.
    return QSize(text.height() * 3 / 2, text.height());
}

void PlayButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const qreal side = std::min(width(), height()) * 0.45;
    const QPointF centre = QRectF(rect()).center();
    if (stopShown_) {
        painter.drawRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
        return;
    }
    QPainterPath triangle;
    // With a side of 10 the triangle runs from 4.5 left of the centre to 6 right of it and is 11
    // high.
    triangle.moveTo(centre.x() - side * 0.45, centre.y() - side * 0.55);
    triangle.lineTo(centre.x() + side * 0.6, centre.y());
    triangle.lineTo(centre.x() - side * 0.45, centre.y() + side * 0.55);
    triangle.closeSubpath();
    painter.drawPath(triangle);
}
