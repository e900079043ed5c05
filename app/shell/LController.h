// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QApplication;
class Preset;

// The application-wide controller: keeps the application and the main window, shows every
// warning popup, ends the program, and erases a preset's audio for the preset panel.
class LController {
  public:
    // Also routes the model's popups (failed commits) here.
    LController();

    QApplication* app = nullptr;
    QPointer<QWidget> mainWindow;

    // Keeps the application and has the progress dialogs process its events.
    void setApplication(QApplication* application);
    void setMainWindow(QWidget* window);
    // A modal warning box with one OK button, parented to the main window when there is one;
    // returns when the user dismisses it. With a sink installed, the sink receives the title
    // and text instead.
    void createPopup(const QString& title, const QString& text);
    // The same with a long explanation (a program's messages) kept under "Show Details".
    void createPopup(const QString& title, const QString& text, const QString& details);
    // The same as an information box: news of work done, not a warning.
    void createMessage(const QString& title, const QString& text);
    // Leaves the event loop with code 0 and ends the process at once with status 0.
    [[noreturn]] void exitApplication();
    // Erases the preset's audio and resets its varispeed settings.
    void eraseAudio(Preset& preset);

    using PopupSink = std::function<void(const QString& title, const QString& text)>;
    // Replaces the message box (tests, command-line use); an empty sink restores it.
    void setPopupSink(PopupSink sink);

  private:
    PopupSink popupSink_;
};

// The application-wide controller.
extern LController controller;
