// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/LoadProgress.h"

#include <memory>

class LProgressDialog;

// Loading progress of the looper model shown in a top-level progress dialog.
class DialogLoadProgress : public LoadProgress {
  public:
    DialogLoadProgress();
    ~DialogLoadProgress() override;
    void start(const std::string& title, const std::string& label, int minimum,
               int maximum) override;
    void setValue(int value) override;
    void finish() override;

  private:
    std::unique_ptr<LProgressDialog> dialog_;
};
