// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/LoopOverview.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// The waveform overview of one loop: the peak envelope of each channel (left above, right
// below), the loop's figures written over its right end, and a position line while it plays.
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
    // The figures, one line each, drawn right-aligned over the waveform.
    void setFigures(const QString& text);
    const QString& figures() const { return figures_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::shared_ptr<const LoopOverview> overview_;
    std::vector<OverviewColumn> columns_; // at the width last drawn
    double playPosition_ = -1;
    QString figures_;
};
