// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

struct EditorContext;
class Preset;

// Saves one loop of a preset as a WAV file: dragged out of the window (written into the
// temporary directory when the drop target asks for it), or through the save dialog on a
// plain click.
class SaveButton : public QPushButton {
    Q_OBJECT

  public:
    SaveButton(EditorContext& context, Preset* preset, int loopNum, const QString& text,
               QWidget* parent = nullptr);

    void saveWithQFileDialog();
    // Exports the loop; an empty path does nothing.
    void saveLoop(const QString& path);

    EditorContext& context;
    Preset* preset;
    const int loopNum;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Return saves through the dialog, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The drag took the release: let the button go without a click.
    void releaseWithoutClick();
};
