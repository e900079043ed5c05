// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlaybackModes.h"

#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "audio/LoopPlayer.h"
#include "model/Preset.h"
#include "ui/EditorStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>

// Two checkable buttons that mirror the shared LoopPlayer: one sets its repeat mode, the other
// starts or stops both loops of the preset together. The player holds the state and refresh copies
// it into the buttons: after a click on the second one, on the player's signals and once at
// construction. Since the player signals a repeat change back, a button here follows a press made
// in another panel.
PlaybackModes::PlaybackModes(EditorContext& context, Preset* preset, QWidget* parent)
    : QWidget(parent), context_(context), preset_(preset) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(EditorStyle::pixels(2));
    // Glyphs, pressed while on: the row has no room for words (their names say them).
    repeat = new QPushButton(QStringLiteral("\u21bb"), this);
    repeat->setObjectName(QStringLiteral("repeat"));
    repeat->setAccessibleName(QStringLiteral("Repeat"));
    repeat->setAccessibleDescription(
        QStringLiteral("A loop played alone plays round and round until stopped"));
    playBoth = new QPushButton(QStringLiteral("1+2"), this);
    playBoth->setObjectName(QStringLiteral("playBoth"));
    for (QPushButton* button : {repeat, playBoth}) {
        button->setCheckable(true);
        button->setFont(EditorStyle::textFont());
        // As wide as the glyph needs, not the style's least width for a push button.
        button->setFixedWidth(QFontMetrics(button->font()).horizontalAdvance(button->text()) +
                              EditorStyle::pixels(8));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(button);
    }

    LoopPlayer* player = LoopPlayer::instance();
    // The setChecked in refresh can fire toggled too, but then it hands the player the value just
    // read from it. setChecked is silent when nothing changes, so the exchange ends.
    connect(repeat, &QPushButton::toggled, player, &LoopPlayer::setRepeat);
    // Uses clicked, not toggled: the setChecked in refresh emits toggled but not clicked, so
    // showing the player's state cannot start or stop playback.
    connect(playBoth, &QPushButton::clicked, this, [this] {
        LoopPlayer::instance()->toggle(preset_, LoopPlayer::BOTH);
        refresh(); // a click that played nothing leaves it up
    });
    connect(player, &LoopPlayer::repeatChanged, this, &PlaybackModes::refresh);
    connect(player, &LoopPlayer::playing, this, [this](int slot, int loop, bool) {
        if (slot == preset_->presetNum && loop == LoopPlayer::BOTH)
            refresh();
    });
    connect(player, &LoopPlayer::failed, this, [this](int slot, int loop, const QString& why) {
        if (slot != preset_->presetNum || loop != LoopPlayer::BOTH)
            return;
        // Title and reason go into a single arg call, so a title that itself contains %2 is shown
        // as it stands.
        context_.controller.createPopup(
            QStringLiteral("Playback Stopped"),
            QStringLiteral("Loops 1 and 2 of %1 could not be played: %2")
                .arg(QString::fromStdString(preset_->presetTitle), why));
    });
    refresh();
}

void PlaybackModes::refresh() {
    LoopPlayer* player = LoopPlayer::instance();
    const QString unavailable = player->unavailableReason();
    repeat->setChecked(player->repeats());
    repeat->setEnabled(unavailable.isEmpty());
    repeat->setToolTip(unavailable.isEmpty() ? QStringLiteral("Repeat: a loop played alone plays "
                                                              "round and round until stopped")
                                             : unavailable);
    const bool both = player->isPlaying(preset_->presetNum, LoopPlayer::BOTH);
    const QString action = both ? QStringLiteral("Stop Both") : QStringLiteral("Play Both");
    playBoth->setChecked(both);
    playBoth->setAccessibleName(action);
    // Both loops must hold audio: with loop 1 recorded and loop 2 empty this button is disabled.
    playBoth->setEnabled(unavailable.isEmpty() && preset_->loopRec[0] && preset_->loopRec[1]);
    // The reason playback is unavailable takes precedence over the texts for playing and stopped.
    playBoth->setToolTip(
        !unavailable.isEmpty() ? unavailable
        : both                 ? QStringLiteral("Stop loops 1 and 2")
               : QStringLiteral("Play loops 1 and 2 together, each repeating at its own "
                                "length, until stopped"));
}
