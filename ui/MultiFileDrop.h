// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

class LoadButton;
class PresetBox;
class Preset;
class QEvent;
class QObject;
class QWidget;

// Several audio files dropped on the window go, in name order, into the empty loops of the
// presets from the one under the pointer on (dropped on a load button: into its loop first):
// one offer with one volume for all, one progress dialog, and a summary of what went where.
namespace MultiFileDrop {

struct Placement {
    QString path;
    int presetNum = 0; // 0: no empty loop was left for the file
    int loop = 0;
};

// The local files among the URLs, in the order a file manager lists their names.
QStringList localFilesInNameOrder(const QList<QUrl>& urls);

// Where the files go: one each, in order, into the empty loops of the presets given (in
// order), loop 1 before loop 2, and loop 2 only where loop 1 holds audio already, as its load
// button allows. With `intoLoop` (1 or 2, the load button the files were dropped on) the first
// file goes into that loop of the first preset, whether it holds audio or not, and the rest
// into the empty loops after it.
std::vector<Placement> plan(const std::vector<Preset*>& presets, const QStringList& files,
                            int intoLoop = 0);

// Loads the files from the panel at index `first` of the window's panels on (and into its loop
// `intoLoop` first, if given): checks each file, offers the plan with the volume, loads, then
// sums up.
void load(QWidget* window, const std::vector<PresetBox*>& panels, std::size_t first,
          const QStringList& files, int intoLoop = 0);

// Several files dropped on a load button: from its loop on, as `load` does.
void loadFromButton(LoadButton* button, const QStringList& files);

// The window's drag and drop events, seen from its event filter: takes a drag of files
// anywhere in the window but on a load button (which takes its own), and loads a drop through
// `load` once the drop is over. True when the event was taken.
bool filter(QWidget* window, QObject* watched, QEvent* event);

} // namespace MultiFileDrop
