// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetSteps.h"

#include "app/shell/EditorHistory.h"
#include "model/Preset.h"

#include <QFileInfo>

namespace PresetSteps {

// Describes a preset's changes as Change records: setting and erase pass theirs to
// editorHistory.record with the write and return its answer, while load only builds one for its
// caller.
bool setting(Preset& preset, const char* name, std::int64_t from, std::int64_t to,
             const std::function<void()>& write) {
    // An unchanged value makes no step, yet the write still runs and counts as made.
    if (from == to) {
        write();
        return true;
    }
    Change change;
    change.preset = preset.presetNum;
    change.setting = std::string(name) + " of " + preset.presetTitle;
    change.from = std::to_string(from);
    change.to = std::to_string(to);
    change.continues = true;
    return editorHistory.record(change, write);
}

bool erase(Preset& preset, const std::function<void()>& write) {
    Change change;
    change.preset = preset.presetNum;
    change.what = "Erase Audio " + std::to_string(preset.presetNum);
    return editorHistory.record(change, write);
}

Change load(const Preset& preset, int loop, const QString& path) {
    Change change;
    change.preset = preset.presetNum;
    // The folder is left out: "/takes/a.wav" into loop 2 reads "Load Loop 2: a.wav".
    change.what =
        "Load Loop " + std::to_string(loop) + ": " + QFileInfo(path).fileName().toStdString();
    change.loadsLoop = loop;
    return change;
}

} // namespace PresetSteps
