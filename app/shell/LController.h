// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/UserMessages.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QApplication;
class Preset;

// The application's controller: keeps the application and the main window, tells the user
// everything the editor has to tell besides progress (the editor's one UserMessages: warning
// boxes, questions, notices, all over the main window), ends the program, and erases a preset's
// audio for the preset panel.
class LController : public UserMessages {
  public:
    // Also receives the model's warnings (failed commits).
    LController();

    QApplication* app = nullptr;
    QPointer<QWidget> mainWindow;

    // Keeps the application and has the progress dialogs process its events.
    void setApplication(QApplication* application);
    void setMainWindow(QWidget* window);

    // A modal warning box with one OK button, parented to the main window when there is one;
    // returns when the user dismisses it. A program's output of several lines shows its first
    // line under the text, the whole of it under "Show Details".
    void warning(const std::string& title, const std::string& text,
                 const std::string& output = {}) override;
    // A warning box with the two buttons, in the editor's text font; Return and Escape press
    // `no`, only the deliberate answer goes on. Always a box, also while warnings are diverted.
    bool ask(const std::string& title, const std::string& text, const std::string& yes,
             const std::string& no) override;
    // An information box: news of work done.
    void notice(const std::string& title, const std::string& text) override;

    // The same warning from Qt text.
    void createPopup(const QString& title, const QString& text);

    // Leaves the event loop and ends the process at once with the status (0 unless told).
    [[noreturn]] void exitApplication(int status = 0);
    // Erases the preset's audio and resets its varispeed settings.
    void eraseAudio(Preset& preset);

    // While a list is given, warnings are kept in it ("title: text") instead of shown: the
    // loads of a batch end with one summary. Null shows them again.
    void collectWarnings(QStringList* notes) { notes_ = notes; }
    // Tests: what the warning and notice boxes would say goes to `messages` instead; null
    // restores the boxes.
    void divertTo(UserMessages* messages) { diverted_ = messages; }

  private:
    QStringList* notes_ = nullptr;
    UserMessages* diverted_ = nullptr;
};

// The application-wide controller.
extern LController controller;
