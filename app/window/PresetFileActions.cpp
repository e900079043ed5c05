// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PresetFileActions.h"

#include "DiskIO/device/CardOverwrite.h"
#include "app/shell/DialogProgress.h"
#include "app/shell/EditorContext.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "audio/LoopPlayer.h"
#include "backup/BackupContent.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/PresetFileCopy.h"

#include <CuebenchVersion.h>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <filesystem>
#include <set>

namespace PresetFileActions {

namespace {

// Saves one preset into a file and puts a preset from a file onto a chosen place, with popups for
// refusals and errors. exportPreset and importPreset only ask for a path; exportTo and importFrom
// do the work and can be called directly with one. An import reads the file, settles which of its
// presets is meant, checks for a refusal, asks before replacing, stops playback and only then
// writes. The bool results are false for a cancelled step as well as for a failure.
const QString EXPORT_TITLE = QStringLiteral("Export Preset");
const QString IMPORT_TITLE = QStringLiteral("Import Preset");
const QString NOT_EXPORTED = QStringLiteral("Preset Not Exported");
const QString NOT_IMPORTED = QStringLiteral("Preset Not Imported");
const QString FILTER = QStringLiteral("Preset files (*.tar.zst);;All files (*)");

QString named(const Preset& preset) {
    return QStringLiteral("Preset %1 (%2)")
        .arg(preset.presetNum)
        .arg(QString::fromStdString(preset.presetTitle));
}

} // namespace

bool exportTo(EditorContext& context, LooperHW& looper, int preset, const QString& path) {
    // The number is used directly as the index. One outside the list makes at() throw, and as this
    // stands before the try block, the exception reaches the caller.
    const Preset& shown = *looper.Presets.at(static_cast<std::size_t>(preset));
    const std::string file = path.toStdString();
    // Shows the reason and returns false, so each failing branch can report and leave in one
    // statement.
    const auto fail = [&](const std::string& why) {
        context.controller.createPopup(
            NOT_EXPORTED,
            named(shown) +
                QStringLiteral(" was not saved into %1:\n").arg(QDir::toNativeSeparators(path)) +
                QString::fromStdString(why));
        return false;
    };
    // The file is made beside its name and renamed over it: never over the card itself.
    if (const std::string card = looper.looperData->OurDisk().mediumPath(); !card.empty())
        if (auto refusal = cardOverwriteRefusal(file, card))
            return fail(*refusal);
    std::error_code error;
    // The error_code form does not throw, and a path that does not exist yet simply counts as no
    // folder.
    if (std::filesystem::is_directory(file, error))
        return fail("it is a folder");
    try {
        // The progress lives inside the try block, so it is destroyed before the catch shows its
        // popup.
        DialogProgress progress(context.controller.mainWindow, EXPORT_TITLE);
        exportPreset(looper, preset, file, "cuebench " CUEBENCH_VERSION, progress);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    context.controller.notice(
        EXPORT_TITLE.toStdString(),
        (named(shown) + QStringLiteral(" saved into %1").arg(QDir::toNativeSeparators(path)))
            .toStdString());
    return true;
}

void exportPreset(EditorContext& context, QWidget* window, LooperHW& looper, int preset) {
    const Preset& shown = *looper.Presets.at(static_cast<std::size_t>(preset));
    // A preset titled Blues is offered as Blues.tar.zst.
    const QString proposed = QString::fromStdString(shown.presetTitle) + ".tar.zst";
    const QString path = QFileDialog::getSaveFileName(window, EXPORT_TITLE, proposed, FILTER);
    // An empty path means the dialog was cancelled, and nothing is reported.
    if (!path.isEmpty())
        exportTo(context, looper, preset, path);
}

bool importFrom(EditorContext& context, QWidget* window, LooperHW& looper, int preset,
                const QString& path) {
    const Preset& target = *looper.Presets.at(static_cast<std::size_t>(preset));
    const auto fail = [&](const std::string& why) {
        context.controller.createPopup(
            NOT_IMPORTED,
            QStringLiteral("%1 was not put onto ").arg(QDir::toNativeSeparators(path)) +
                named(target) + ":\n" + QString::fromStdString(why));
        return false;
    };
    try {
        DialogProgress progress(context.controller.mainWindow, IMPORT_TITLE);
        const CheckedBackup file = readPresetFile(path.toStdString(), progress);
        // A set, so that each preset number is listed once and in ascending order, however the
        // file orders its members. Slot headers with a preset number of 0 or less are passed over.
        std::set<int> held;
        for (const Member& m : file.manifest.members)
            if (m.kind == Member::Kind::SlotHeader && m.preset > 0)
                held.insert(m.preset);
        if (held.empty())
            return fail("the file holds no preset");
        // With a single preset in the file there is nothing to choose. The empty case has returned
        // above, so begin() is valid.
        int from = *held.begin();
        if (held.size() > 1) {
            // A whole backup: which of its presets.
            QStringList numbers;
            for (int n : held)
                numbers << QString::number(n);
            bool ok = false;
            // The list is not editable, so the answer is one of the numbers offered and toInt can
            // read it: from 2, 5 and 9, choosing "5" gives 5.
            const QString chosen =
                QInputDialog::getItem(window, IMPORT_TITLE, QStringLiteral("Preset of the file:"),
                                      numbers, 0, false, &ok);
            if (!ok)
                return false;
            from = chosen.toInt();
        }
        // Comes before the question, so the user is not asked to give up a preset for an import
        // that cannot happen.
        if (const std::string why = importPresetRefusal(looper, file, from, preset); !why.empty())
            return fail(why);
        // A target with nothing to replace is written without a question.
        if (importPresetReplaces(looper, preset)) {
            const QString text =
                QStringLiteral("Replace %1 with preset %2 of %3?\nIts settings, title and "
                               "recorded loops go. ")
                    .arg(named(target))
                    .arg(from)
                    .arg(QDir::toNativeSeparators(path)) +
                (looper.edits().keepsHistory() ? HistoryMessages::REPLACE_UNDO_HINT
                                               : QStringLiteral("They cannot be brought back."));
            if (!context.controller.ask(IMPORT_TITLE.toStdString(), text.toStdString(), "Yes",
                                        "No"))
                return false;
        }
        // Reached only when no question was needed or it was answered with yes, so a refused or
        // declined import returns before playback is stopped here.
        LoopPlayer::instance()->stop();
        return importPreset(looper, file, from, preset,
                            std::filesystem::path(path.toStdString()).filename().string(),
                            progress);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

bool importPreset(EditorContext& context, QWidget* window, LooperHW& looper, int preset) {
    const QString path = QFileDialog::getOpenFileName(window, IMPORT_TITLE, QString(), FILTER);
    // A cancelled dialog gives an empty path, so importFrom is not called and the result is false.
    return !path.isEmpty() && importFrom(context, window, looper, preset, path);
}

} // namespace PresetFileActions
