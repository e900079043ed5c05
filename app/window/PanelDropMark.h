// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// Where a dragged panel would go, drawn over the column of panels: a bar in the gap between
// two panels (a move) or a frame around a panel (a swap). It takes no mouse events.
class PanelDropMark : public QWidget {
    Q_OBJECT

  public:
    explicit PanelDropMark(QWidget* column);

    // A bar across the column centred on `y` (the column's coordinates).
    void showBar(int y);
    // A frame around the rectangle (the column's coordinates).
    void showFrame(const QRect& around);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool frame_ = false;
};
