// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/LoopOverview.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// The waveform overview of one loop: the peak envelope of each channel (left above, right
// below) with a position line while it plays, and the loop's figures in a column of their own
// at its right, beside the waveform and never over it. The waveform takes the rest of the width.
class LoopOverviewWidget : public QWidget {
    Q_OBJECT

  public:
    explicit LoopOverviewWidget(QWidget* parent = nullptr);

    // The overview to draw; none draws the resting line of a loop not (yet) known.
    void setOverview(std::shared_ptr<const LoopOverview> overview);
    const std::shared_ptr<const LoopOverview>& overview() const { return overview_; }
    // The play position as a fraction of the loop (0 to 1); negative draws no line.
    void setPlayPosition(double fraction);
    double playPosition() const { return playPosition_; }
    // The figures, one line each, drawn right-aligned beside the waveform.
    void setFigures(const QString& text);
    const QString& figures() const { return figures_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFont figuresFont() const;
    // The width of the figures' column: room for the longest usual figures, so that the
    // waveforms of a panel's loops line up, and more when the text needs it.
    int figuresWidth() const;
    // Where the waveform is drawn: the widget left of the figures' column.
    QRect waveArea() const;

    std::shared_ptr<const LoopOverview> overview_;
    std::vector<OverviewColumn> columns_; // at the width last drawn
    double playPosition_ = -1;
    QString figures_;
};
