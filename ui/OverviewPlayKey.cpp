// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OverviewPlayKey.h"

#include "audio/LoopPlayer.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

class PlayKey : public QObject {
  public:
    PlayKey(QWidget* overview, Preset* preset, int loop)
        : QObject(overview), preset_(preset), loop_(loop) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return false;
        // Held down, the key would start and stop the loop over and over.
        if (!key->isAutoRepeat())
            LoopPlayer::instance()->toggle(preset_, loop_);
        return true;
    }

  private:
    Preset* preset_;
    int loop_;
};

} // namespace

void playOnSpace(QWidget* overview, Preset* preset, int loop) {
    // By Tab only: a click on the picture leaves the focus where the user was typing.
    overview->setFocusPolicy(Qt::TabFocus);
    overview->installEventFilter(new PlayKey(overview, preset, loop));
}
