#pragma once

#include <QMainWindow>

class LooperHW;
class QLabel;
class QShortcut;

// The editor's one window: the maker's logo and the product's name, one panel per preset
// from 1 up in a scrolling column, and the firmware version in the status bar. Closing it
// releases the looper's disk.
class LMainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Builds and shows the window.
    explicit LMainWindow(LooperHW* looper);

    void initUI();
    void createCentralWidget();
    // The popup with the last error code and the mirror shuffle the model read at loading.
    void displayErrorCodes();

    LooperHW* looper;
    QLabel* logoLabel = nullptr;
    QLabel* productLabel = nullptr;
    QShortcut* closeShortcut = nullptr;
    QShortcut* errorCodesShortcut = nullptr;

  protected:
    // Closes the disk of the looper being edited (once), then lets the window close.
    void closeEvent(QCloseEvent* event) override;

  private:
    bool diskClosed_ = false;
};
