// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class PanelDropMark;
class PresetBox;
class QTimer;
class QWidget;

// Dragging a panel by its title: once the pointer has moved the application's drag distance
// from the press, the panel under it is marked as where the preset goes (a line in the gap
// where it will stand, or, with Shift held, a frame around the panel it changes places with)
// and the status line says what a release does. Releasing moves (or swaps) the preset,
// Escape or a release back on its own panel leaves it. A press that never travels that far
// stays the title's: its double-click still edits the title.
class PanelDrag : public QObject {
    Q_OBJECT

  public:
    // The gesture done: `swap` false moves preset `from` to place `to`, true swaps them.
    using Done = std::function<void(int from, int to, bool swap)>;
    // `tell` shows a line in the window's status bar (empty to clear it).
    PanelDrag(QWidget* window, Done done, std::function<void(const QString&)> tell);

    void attach(PresetBox* box);
    bool dragging() const { return dragging_; }
    // The text the status line shows for a release now.
    static QString describe(int from, int to, bool swap);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void begin(PresetBox* box, const QPoint& globalPos);
    void follow(const QPoint& globalPos, bool swap);
    void finish(bool drop);
    // The panel under the point, or the nearest one above or below it.
    PresetBox* targetAt(const QPoint& globalPos) const;
    void scrollNearEdge();

    QWidget* window_;
    Done done_;
    std::function<void(const QString&)> tell_;
    QPointer<PresetBox> pressed_;
    QPoint pressAt_;
    bool dragging_ = false;
    bool swap_ = false;
    QPoint lastPos_;
    int target_ = -1;
    QPointer<PanelDropMark> mark_;
    QTimer* scroll_;
};
