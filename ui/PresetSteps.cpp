// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetSteps.h"

#include "model/Preset.h"

#include <QFileInfo>

namespace PresetSteps {

bool setting(Preset& preset, const char* name, std::int64_t from, std::int64_t to,
             const std::function<void()>& write) {
    CardEdit edit = preset.settingEdit(name, from, to, true);
    return preset.made(edit, write);
}

std::string load(int loop, const QString& path) {
    return "Load Loop " + std::to_string(loop) + ": " + QFileInfo(path).fileName().toStdString();
}

} // namespace PresetSteps
