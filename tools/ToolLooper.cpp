// SPDX-License-Identifier: GPL-3.0-or-later
// The looper model for a command: loaded as the editor loads it, progress on the terminal.
#include "tools/ToolLooper.h"

#include "model/LoadProgress.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "tools/CardTool.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolHistory.h"

#include <iostream>
#include <optional>

namespace {

class TerminalLoading : public LoadProgress {
  public:
    void start(const std::string&, const std::string& label, int, int maximum) override {
        line_.emplace(label, maximum);
    }
    void setValue(int value) override {
        if (line_)
            line_->setValue(value);
    }
    void finish() override { line_.reset(); }

  private:
    std::optional<TerminalProgress> line_;
};

} // namespace

ToolLooper::ToolLooper(const std::string& path, OpenMode mode) {
    auto card = openValidatedCard(path, mode);
    ModelPopup::setSink([this](const std::string& title, const std::string& text) {
        ++modelWarnings;
        std::cerr << "cuebench-card: " << title << ": " << text << std::endl;
    });
    TerminalLoading loading;
    try {
        looper_ =
            std::make_unique<LooperHW>(std::string(LOOPER_DISPLAY_NAME), std::move(card), &loading,
                                       mode == OpenMode::ReadOnly, &toolEditHooks());
    } catch (...) {
        ModelPopup::setSink({});
        throw;
    }
}

ToolLooper::~ToolLooper() {
    ModelPopup::setSink({});
}

Preset& ToolLooper::preset(int number) {
    const int count = static_cast<int>(looper_->Presets.size());
    if (number < 1 || number >= count)
        throw CardToolError("There is no preset " + std::to_string(number) +
                            " on this card: presets run from 1 to " + std::to_string(count - 1));
    return *looper_->Presets[static_cast<std::size_t>(number)];
}
