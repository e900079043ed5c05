// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetSteps.h"

#include "app/shell/LController.h"
#include "model/Preset.h"
#include "model/SettingChange.h"
#include "model/StepWords.h"

#include <QFileInfo>

namespace PresetSteps {

// Describes the change between the two values as a card edit and hands it to the preset together
// with write; the result is what made reports.
bool setting(Preset& preset, const char* name, std::int64_t from, std::int64_t to,
             const std::function<void()>& write) {
    CardEdit edit = preset.settingEdit(name, from, to, true);
    return preset.made(edit, write);
}

// Only a refusal opens a popup here; for any other outcome that was not made, the false returned
// is the caller's only sign.
bool title(Preset& preset, const std::string& text) {
    PresetChange change;
    change.title = text;
    const ChangeOutcome outcome = changePreset(preset, change);
    tellRefused(outcome);
    return outcome.made();
}

void tellRefused(const ChangeOutcome& outcome) {
    if (outcome.result == ChangeOutcome::Result::Refused)
        controller.createPopup(QStringLiteral("Setting Not Changed"),
                               QString::fromStdString(outcome.reason));
}

// Only the file name goes into the step's words: /loops/take1.wav gives take1.wav.
std::string load(int loop, const QString& path) {
    return loadStep(loop, QFileInfo(path).fileName().toStdString());
}

} // namespace PresetSteps
