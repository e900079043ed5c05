// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioImport.h"

#include <QPushButton>

struct EditorContext;
class Preset;

// Loads an audio file into one loop of a preset: from the open-file dialog on a click, or a
// file dropped on it, at a volume asked for in a VolumeDialog. Several files dropped on it go
// into its loop and the empty ones after it (MultiFileDrop).
class LoadButton : public QPushButton {
    Q_OBJECT

  public:
    LoadButton(EditorContext& context, Preset* preset, int loopNum, const QString& text,
               QWidget* parent = nullptr);

    void loadWithQfileDialog();
    // Asks for the volume and imports the file; an empty path does nothing.
    void loadLoop(const QString& path);

    // Asks before a loop that holds audio is replaced; true when it may be (or holds none).
    bool mayReplace();
    // Imports a file the checks passed at the volume given, then emits accessed.
    TransferOutcome loadChecked(const SourceAudio& source, double volume);

    EditorContext& context;
    Preset* preset;
    const int loopNum;

  signals:
    // A load was attempted (it may have been refused): the enabling rule applies again.
    void accessed();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
