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

bool title(Preset& preset, const std::string& text) {
    Change change;
    change.setting = "Title";
    change.from = preset.presetTitle;
    change.to = text;
    CardEdit edit = preset.edit(std::move(change));
    return preset.made(edit, [&] { preset.setPresetTitle(text); });
}

// FIXME(model): the model's own title check replaces this once it has one.
QString titleFault(const QString& text) {
    if (text.toUtf8().size() > 16)
        return QStringLiteral("it has more than 16 bytes");
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("it holds a control character");
    return {};
}

std::string load(int loop, const QString& path) {
    return "Load Loop " + std::to_string(loop) + ": " + QFileInfo(path).fileName().toStdString();
}

} // namespace PresetSteps
