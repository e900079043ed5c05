// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's entry point: finds the one connected pedal (or the card images named in
// CUEBENCH_CARD_IMAGES), builds its model, opens the main window and runs until it closes.
#include "DiskIO/system/LargeBuffers.h"
#include "DiskIO/system/Platform.h"
#include "app/brokerclient/BrokerStartup.h"
#include "app/discovery/AccessMessages.h"
#include "app/shell/CardReadMessage.h"
#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/Settings.h"
#include "app/window/EditorCommandLine.h"
#include "app/window/LMainWindow.h"
#include "audio/OverviewCache.h"
#include "broker/BrokerClient.h"
#include "history/CardEdit.h"
#include "model/OutsideText.h"
#include "ui/FocusRingStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <iostream>
#include <stdexcept>

namespace {

// Before any Qt object exists.
void prepareProcess() {
    if (Platform::isMacOS())
        qputenv("QT_MAC_WANTS_LAYER", "1");
    Settings::applyDebugToFile();
}

// The run's temporary directory in the system's temporary location: the owner may do
// anything, others may only pass through to a file they were given the name of (a drop
// target reading a dragged-out loop). Windows has no such modes and keeps its own.
QString makeTemporaryDirectory() {
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("cuebench-XXXXXX")));
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary directory in " +
                                 QDir::tempPath().toStdString() + ": " +
                                 dir.errorString().toStdString());
    QFile created(dir.path());
    if (!created.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                QFile::ExeOther))
        throw std::runtime_error("cannot set the permissions of " + dir.path().toStdString() +
                                 ": " + created.errorString().toStdString());
    // From here on removed by main when the run ends, not with this object.
    dir.setAutoRemove(false);
    return dir.path();
}

// One line on standard error, whatever the message holds.
void reportFailure(const char* what) {
    QString line = QString::fromLocal8Bit(what).simplified();
    std::cerr << "cuebench: " << escapedText(line.toStdString()) << std::endl;
}

// Ends the start-up: one line on standard error and, for a program started from the desktop,
// where standard error is seen by nobody, a popup that says it too.
int failStartUp(const QString& title, const QString& text, const std::exception& e) {
    reportFailure(e.what());
    controller.setMainWindow(nullptr);
    controller.createPopup(title, text.arg(QString::fromLocal8Bit(e.what()).simplified()));
    return 1;
}

// A read error or a damaged block met while finding the pedal, building its model or showing it.
// On Windows the card is read through the disk broker: when that stops answering, the broker is
// named, not the card.
int failCardRead(const std::exception& e) {
    if (dynamic_cast<const BrokerUnreachable*>(&e)) {
        reportFailure(e.what());
        controller.setMainWindow(nullptr);
        controller.createPopup(QString::fromUtf8(BROKER_TITLE),
                               QString::fromUtf8(BROKER_NOT_ANSWERING) + WILL_NOW_CLOSE);
        return 1;
    }
    return failStartUp(CardReadMessage::TITLE, CardReadMessage::TEXT, e);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = answerEditorOptions(argc, argv))
        return *answered;
    if (!hasGraphicalDisplay(argc, argv)) {
        std::cerr << NO_DISPLAY_TEXT << std::endl;
        return 1;
    }
    keepLargeBuffersForReuse();
    prepareProcess();
    LMainWindow::prepareApplication();
    QApplication app(argc, argv);
    // Wraps the platform's style, which it owns from then on.
    app.setStyle(new FocusRingStyle);
    controller.setApplication(&app);
    // Every change marks the loops it writes, loading's own among them, where the overviews
    // look.
    CardEditor::followLoopsByDefault(overviewCacheFolder());
    app.setWindowIcon(QIcon(Settings::resource_path(QStringLiteral("assets/SkyvaneWhite.ico"))));
    int status = 0;
    LooperHW* looper = nullptr;
    try {
        // Ends the program itself when there is not exactly one looper.
        looper = connection.selectLooper();
    } catch (const std::exception& e) {
        return failCardRead(e);
    }
    try {
        connection.tmpdir = makeTemporaryDirectory();
    } catch (const std::exception& e) {
        return failStartUp(QStringLiteral("Cuebench Could Not Start"),
                           QStringLiteral("Cuebench could not make its temporary folder:\n%1\n\n"
                                          "Cuebench Will Now Close."),
                           e);
    }
    try {
        LMainWindow window(EditorContext::application(), looper);
        window.raise();
        window.activateWindow();
        app.exec();
    } catch (const std::exception& e) {
        status = failCardRead(e);
    }
    QDir(connection.tmpdir).removeRecursively();
    return status;
}
