// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/LController.h"

#include "app/shell/LProgressBar.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <iostream>

LController controller;

LController::LController() {
    ModelPopup::setSink([this](const std::string& title, const std::string& text) {
        createPopup(QString::fromStdString(title), QString::fromStdString(text));
    });
}

void LController::setApplication(QApplication* application) {
    app = application;
    LProgressBar::setEventProcessor(application);
}

void LController::setMainWindow(QWidget* window) {
    mainWindow = window;
}

void LController::createPopup(const QString& title, const QString& text) {
    createPopup(title, text, QString());
}

void LController::createPopup(const QString& title, const QString& text, const QString& details) {
    if (popupSink_) {
        popupSink_(title, details.isEmpty() ? text : text + "\n" + details);
        return;
    }
    // The popup's words also go to the diagnostic output, where a log (or a test) can read them.
    std::cout << "Popup: " << title.toStdString() << "\n" << text.toStdString() << std::endl;
    if (!details.isEmpty())
        std::cout << details.toStdString() << std::endl;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, mainWindow.data());
    if (!details.isEmpty())
        box.setDetailedText(details); // behind the box's "Show Details..." button
    box.exec();
}

void LController::createMessage(const QString& title, const QString& text) {
    if (popupSink_) {
        popupSink_(title, text);
        return;
    }
    std::cout << "Message: " << title.toStdString() << "\n" << text.toStdString() << std::endl;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, mainWindow.data());
    box.exec();
}

void LController::exitApplication() {
    if (app)
        app->exit(0);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // At once: no destructors run, the disks are released by the end of the process.
    std::_Exit(0);
}

void LController::eraseAudio(Preset& preset) {
    const CardEdit edit = preset.eraseEdit();
    preset.eraseAudio();
    preset.setVarispeedNote(DEFAULT_VARISPEED_NOTE, 0);
    preset.setVarispeedNote(DEFAULT_VARISPEED_NOTE, 1);
    preset.clearVarispeedSettingsValid();
}

void LController::setPopupSink(PopupSink sink) {
    popupSink_ = std::move(sink);
}
