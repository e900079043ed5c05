#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QSlider;

// Asks for the loading volume of an audio file: a slider from 0 to 100 (percent) whose value
// the group title shows, and the "Load" button that accepts.
class VolumeDialog : public QDialog {
    Q_OBJECT

  public:
    explicit VolumeDialog(QWidget* parent = nullptr);

    void initUI();
    void updateLabel(int value);

    QSlider* volSld = nullptr;
    QGroupBox* toAdvOpts = nullptr;
    QPushButton* acceptButton = nullptr;
};
