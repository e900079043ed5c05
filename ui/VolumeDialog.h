// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

// Asks for the loading volume of an audio file: a slider from 0 to 100 (percent) whose value
// the group title shows, the "Load" button that accepts and "Cancel", which loads nothing. It
// names the preset, the loop and the file, and opens centred on its parent window.
class VolumeDialog : public QDialog {
    Q_OBJECT

  public:
    explicit VolumeDialog(QWidget* parent = nullptr);

    void initUI();
    void updateLabel(int value);
    // What is about to be loaded where.
    void describe(const QString& presetTitle, int loop, const QString& path);
    // What several files are about to be loaded into; the tooltip holds the whole list.
    void describePlan(const QString& text, const QString& whole);

    QLabel* target = nullptr;
    QPushButton* cancelButton = nullptr;

    QSlider* volSld = nullptr;
    QGroupBox* toAdvOpts = nullptr;
    QPushButton* acceptButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};
