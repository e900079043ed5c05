// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/ExportAllLoops.h"

#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "audio/LoopFiles.h"
#include "model/Preset.h"
#include "ui/AudioFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ExportAllLoops {

// Saves the recorded loops of a card as files in one folder. The first function gets the folder
// from a dialog and does nothing when that is cancelled; the second lists the loops, makes the
// folder, asks about names already taken and then writes. One list serves both the question and
// the writing, so the names asked about are those written.
void run(EditorContext& context, QWidget* window, LooperHW& looper) {
    const QString folder =
        QFileDialog::getExistingDirectory(window, TITLE, AudioFileDialogs::lastFolder());
    if (!folder.isEmpty())
        into(context, looper, folder);
}

// A result of 0 covers several endings: no recorded loop, a folder that could not be made, a
// refused replacement, or a failure at the first loop.
int into(EditorContext& context, LooperHW& looper, const QString& folder) {
    const fs::path dir = folder.toStdString();
    const std::vector<LoopFile> files = recordedLoopFiles(looper, dir);
    // Checked before the folder is made, so a card without loops leaves no new folder behind.
    if (files.empty()) {
        context.controller.notice(TITLE.toStdString(),
                                  "No preset holds a recorded loop; nothing was saved.");
        return 0;
    }
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(dir, error);
    if (error) {
        context.controller.createPopup(TITLE, QStringLiteral("Could not create %1: %2")
                                                  .arg(QDir::toNativeSeparators(folder),
                                                       QString::fromStdString(error.message())));
        return 0;
    }
    QStringList existing;
    // The status is taken of a link itself, not of its target, so a dangling link also counts as a
    // name in use.
    for (const LoopFile& file : files)
        if (fs::exists(fs::symlink_status(file.path, error)))
            existing << QString::fromStdString(file.path.filename().string());
    if (!existing.isEmpty()) {
        // The three values go in with one call, so a percent sign in a folder or file name is not
        // taken for a placeholder.
        const QString text =
            (existing.size() == 1 ? QStringLiteral("%1 in %2 has the name of a loop:\n%3\n\n"
                                                   "Replace it?")
                                  : QStringLiteral("%1 files in %2 have the names of loops:\n%3\n\n"
                                                   "Replace them?"))
                .arg(existing.size() == 1 ? QStringLiteral("A file")
                                          : QString::number(existing.size()),
                     QDir::toNativeSeparators(folder), existing.join('\n'));
        if (!context.controller.ask(TITLE.toStdString(), text.toStdString(), "Replace", "Cancel"))
            return 0;
    }
    int saved = 0;
    // If the third of five loops fails, the result is 2: the first two files stay, and the closing
    // notice is not shown.
    for (const LoopFile& file : files) {
        // A failure was shown by the export; the loops after it are left.
        if (context.connection.saveAudioFromSlot(file.preset->presetNum, file.loop,
                                                 QString::fromStdString(file.path.string())) !=
            TransferOutcome::Done)
            return saved;
        ++saved;
    }
    context.controller.notice(
        TITLE.toStdString(),
        (saved == 1 ? QStringLiteral("1 loop saved in %2") : QStringLiteral("%1 loops saved in %2"))
            .arg(saved)
            .arg(QDir::toNativeSeparators(folder))
            .toStdString());
    return saved;
}

} // namespace ExportAllLoops
