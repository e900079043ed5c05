// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Preset;
class QLabel;
class QPushButton;

// The mark on the panel of a preset whose slot header is damaged: what is wrong, that nothing
// of it is written, and the two ways to mend it. The window connects the buttons.
class DamageMark : public QWidget {
    Q_OBJECT

  public:
    explicit DamageMark(const Preset& preset, QWidget* parent = nullptr);

    QLabel* text;
    QPushButton* fromHistoryButton;
    QPushButton* fromBackupButton;
};
