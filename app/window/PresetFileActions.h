// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct EditorContext;
class LooperHW;
class QWidget;

// "Export Preset…" and "Import Preset…" on a panel's title: one preset as a file of the backup
// format (the file of `backup --slot`), to share it; imported onto any preset whose slot can
// hold it, after a question when recorded audio would be replaced, in one step of its history.
namespace PresetFileActions {

// Ask for the file, then export or import.
void exportPreset(EditorContext& context, QWidget* window, LooperHW& looper, int preset);
// True when the preset was imported (its panel then shows the model again).
bool importPreset(EditorContext& context, QWidget* window, LooperHW& looper, int preset);

// Writes preset `preset` into the file; a refusal or failure is shown. True when written.
bool exportTo(EditorContext& context, LooperHW& looper, int preset, const QString& path);
// Puts the file's preset onto preset `preset`; refusals, the question and failures are shown.
bool importFrom(EditorContext& context, QWidget* window, LooperHW& looper, int preset,
                const QString& path);

} // namespace PresetFileActions
