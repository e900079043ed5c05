// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Progress.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class LProgressDialog;

// The editor's progress: an operation in one progress dialog (never modal: user input waits
// for the operation's end), parented to the main window when there is one. Ranges beyond an
// int are shown in coarser units; a bar of more than a thousand units is drawn again only when
// it moves by a thousandth (a backup reports every megabyte).
class DialogProgress : public Progress {
  public:
    // `title` is the operation's when its start names none; operations of fewer units than
    // `shownFrom` show no dialog (the snapshot of a header or two).
    explicit DialogProgress(QWidget* parent, QString title = {}, std::int64_t shownFrom = 0);
    ~DialogProgress() override;
    DialogProgress(const DialogProgress&) = delete;
    DialogProgress& operator=(const DialogProgress&) = delete;

    void start(const std::string& title, const std::string& label, std::int64_t minimum,
               std::int64_t maximum, int steps = 1) override;
    void setRange(std::int64_t minimum, std::int64_t maximum) override;
    void setValue(std::int64_t value) override;
    void setLabel(const std::string& text) override;
    void nextTask() override;
    // Leaves the dialog up while the progress is held.
    void finish() override;
    void repaint() override;

    // Several operations shown as one (a batch of loads, the steps of a backup): until release,
    // they share one dialog, whose upper bar counts `tasks` tasks when there are more than one,
    // and their finish leaves it up.
    void hold(int tasks);
    void release();
    // The dialog on the screen; null when none is.
    LProgressDialog* dialog() const { return dialog_.get(); }

  private:
    void close();
    void scale(std::int64_t minimum, std::int64_t maximum);
    void draw(int value);

    QPointer<QWidget> parent_;
    QString title_;
    std::int64_t shownFrom_;
    std::unique_ptr<LProgressDialog> dialog_;
    std::int64_t divisor_ = 1;
    int minimum_ = 0; // the bar's range, in its units
    int units_ = 0;
    int drawn_ = -1;
    int heldTasks_ = 0;
};
