// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/LController.h"

#include "app/shell/EditorFonts.h"
#include "app/shell/LProgressBar.h"
#include "model/ModelPopup.h"
#include "model/OutsideText.h"
#include "model/Preset.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <iostream>

LController controller;

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

LController::LController() {
    // The global controller registers itself during its own construction, when app and mainWindow
    // are still null.
    ModelPopup::setMessages(this);
}

void LController::setApplication(QApplication* application) {
    app = application;
    LProgressBar::setEventProcessor(application);
}

void LController::setMainWindow(QWidget* window) {
    // Held through a QPointer, which turns null when the window is destroyed; later boxes then
    // open without a parent.
    mainWindow = window;
}

void LController::warning(const std::string& rawTitle, const std::string& rawMessage,
                          const std::string& rawOutput) {
    // File names and another program's words may hold anything: shown as they are, never as
    // terminal escapes or as markup.
    const std::string title = escapedText(rawTitle);
    const std::string message = escapedLines(rawMessage);
    const std::string output = escapedLines(rawOutput);
    const std::string whole = withOutput(message, output);
    // Collecting comes before diverting: with both set, the warning goes to the list alone. The
    // texts are escaped by now, whichever way they go.
    if (notes_) {
        notes_->append(text(title + ": " + whole));
        return;
    }
    if (diverted_) {
        diverted_->warning(title, message, output);
        return;
    }
    // The box's words also go to the diagnostic output, where a log (or a test) can read them.
    std::cout << "Popup: " << title << "\n" << whole << std::endl;
    QMessageBox box(QMessageBox::Warning, text(title), text(whole), QMessageBox::Ok,
                    mainWindow.data());
    box.setTextFormat(Qt::PlainText);
    // An output of "a" and "b" on two lines splits in two: the box shows the message and "a", and
    // the details hold both. An empty or single-line output gives one entry, so the text set in
    // the constructor stays.
    if (const QStringList lines = text(output).split('\n'); lines.size() > 1) {
        box.setText(text(message) + "\n" + lines.front());
        box.setDetailedText(text(output)); // behind the box's "Show Details..." button
    }
    box.exec();
}

bool LController::ask(const std::string& rawTitle, const std::string& rawQuestion,
                      const std::string& yes, const std::string& no) {
    const std::string title = escapedText(rawTitle);
    const std::string question = escapedLines(rawQuestion);
    QMessageBox box(QMessageBox::Warning, text(title), text(question), QMessageBox::NoButton,
                    mainWindow.data());
    box.setTextFormat(Qt::PlainText);
    box.setFont(QFont(EditorFonts::TEXT_FAMILY));
    // The standard buttons where the words are theirs: the platform's order and shortcuts.
    QPushButton* goOn = yes == "Yes" ? box.addButton(QMessageBox::Yes)
                                     : box.addButton(text(yes), QMessageBox::AcceptRole);
    // "No" and "Cancel" map to standard buttons; other words, such as "Keep", get a button of
    // their own with the reject role.
    QPushButton* keep = no == "No"       ? box.addButton(QMessageBox::No)
                        : no == "Cancel" ? box.addButton(QMessageBox::Cancel)
                                         : box.addButton(text(no), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    std::cout << "Question: " << title << "\n" << question << std::endl;
    box.exec();
    LProgressBar::processEvents();
    // Compares pointers, so it holds for a standard button and a worded one alike; Escape counts
    // as `keep` and gives false.
    return box.clickedButton() == goOn;
}

void LController::notice(const std::string& rawTitle, const std::string& rawMessage) {
    const std::string title = escapedText(rawTitle);
    const std::string message = escapedLines(rawMessage);
    // Unlike warning(), this does not look at notes_: a notice during a batch still opens its box
    // unless messages are diverted.
    if (diverted_) {
        diverted_->notice(title, message);
        return;
    }
    std::cout << "Message: " << title << "\n" << message << std::endl;
    QMessageBox box(QMessageBox::Information, text(title), text(message), QMessageBox::Ok,
                    mainWindow.data());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void LController::createPopup(const QString& title, const QString& message) {
    // Goes through warning() with no output, so popups are escaped, collected and diverted in the
    // same way.
    warning(title.toStdString(), message.toStdString());
}

void LController::exitApplication(int status) {
    // Null until setApplication() has run; the process then ends without an event loop to leave.
    if (app)
        app->exit(status);
    // std::_Exit need not write out buffered output, so the streams are flushed by hand first, the
    // C++ ones before the C ones they may write through.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // At once: no destructors run, the disks are released by the end of the process.
    std::_Exit(status);
}

void LController::eraseAudio(Preset& preset) {
    // Named so that it lives until the function returns: the erase and the varispeed resets below
    // all happen within this one edit.
    const CardEdit edit = preset.eraseEdit();
    preset.eraseAudio();
    preset.setVarispeedNote(DEFAULT_VARISPEED_NOTE, 0);
    preset.setVarispeedNote(DEFAULT_VARISPEED_NOTE, 1);
    // Kept after both setVarispeedNote() calls, so that the cleared state is the last thing set.
    preset.clearVarispeedSettingsValid();
}
