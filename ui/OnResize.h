// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

// Calls back whenever the widget it watches changes its size; it goes with that widget.
class OnResize : public QObject {
  public:
    OnResize(QWidget* watched, std::function<void()> resized)
        : QObject(watched), resized_(std::move(resized)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            resized_();
        return false;
    }

  private:
    std::function<void()> resized_;
};
