// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/LooperDisk.h"
#include "audio/AudioImport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DialogProgress;
class LooperHW;
class LoopWriteWatcher;
class LProgressDialog;
struct Change;

// The looper being edited and the run's temporary directory. Start-up finds the connected
// pedal here; the audio transfer operations live in their own source files.
class LooperConnection {
  public:
    LooperConnection();
    ~LooperConnection();

    // Display name and model of every looper found, in discovery order.
    using LooperMap = std::vector<std::pair<std::string, std::unique_ptr<LooperHW>>>;
    // What discovery hands over: the looper disks, and the paths of candidates that look like
    // the pedal but that this user may not open.
    struct FoundDisks {
        FoundDisks(std::vector<std::unique_ptr<LooperDisk>> disks = {},
                   std::vector<std::string> noAccess = {})
            : disks(std::move(disks)), noAccess(std::move(noAccess)) {}
        std::vector<std::unique_ptr<LooperDisk>> disks;
        std::vector<std::string> noAccess;
    };
    // Where getLoopers finds the looper disks; the default asks LooperManager.
    using DiskSource = std::function<FoundDisks()>;

    LooperMap loopers;
    std::vector<std::string> noAccess;      // set by getLoopers
    std::vector<std::string> readOnlyCards; // set by getLoopers: cards opened read-only
    LooperHW* looper = nullptr;             // owned by loopers
    QString tmpdir;                         // empty until start-up creates it
    // The filter of the audio file dialogs: the kinds of audio the converter reads, or any file.
    const QString supportedAudio = QStringLiteral(
        "Audio files (*.wav *.WAV *.aif *.aiff *.aifc *.flac *.mp3 *.ogg *.oga *.opus *.au "
        "*.snd *.caf *.w64 *.wv);;All files (*)");

    // Builds one model per looper disk found, named "Quorvale Looper", "Quorvale Looper(1)",
    // and so on, each under the "Initializing Presets" progress dialog. A looper disk that can
    // only be read gets a model that writes nothing.
    LooperMap getLoopers();
    // The one looper to edit; with none or several it shows a popup and ends the program. With
    // none but a pedal this user may not open, the popup says how to get access. A card that
    // can only be read, or with damaged blocks, is said so in a popup and opened all the same.
    LooperHW* selectLooper();

    void setDiskSource(DiskSource source);

    // ---- Audio transfer, defined in LooperConnectionAudio.cpp ----
    // Who follows the words an import writes (the panels' overviews); none by default.
    LoopWriteWatcher* loopWriteWatcher = nullptr;
    // The progress dialog of the transfer (or the batch) under way; null between them.
    LProgressDialog* progressDialog() const;
    // Converts the file and writes it into loop 1 or 2 of preset `slot` of the looper.
    TransferOutcome loadAudioToSlot(int slot, int loop, const QString& path, bool split,
                                    double volume = 1.0);
    // The two halves of a load, so that the user is asked for the volume only for a file that
    // can be loaded: the probes and length checks (a refusal is shown), then the import.
    SourceCheck checkAudioForSlot(int slot, int loop, const QString& path);
    // The import is one change of the card, named `step` as the history lists it; Refused when
    // it was not made (the wait for the card given up, or no snapshot and the user did not go
    // on without).
    TransferOutcome importAudioToSlot(int slot, int loop, const SourceAudio& source, bool split,
                                      double volume, const std::string& step);
    // Saves loop 1 or 2 of preset `slot` as a 24-bit stereo WAV file at `path`.
    TransferOutcome saveAudioFromSlot(int slot, int loop, const QString& path);
    // Several loads shown as one: from beginLoadBatch to endLoadBatch the loads share one
    // progress dialog, whose upper bar counts `tasks` tasks, and their popups are kept for a
    // summary instead of shown; endLoadBatch closes the dialog and hands the popups over.
    struct LoadBatch {
        int tasks = 0;
        QStringList notes;
        std::unique_ptr<DialogProgress> progress;
    };
    void beginLoadBatch(int tasks);
    QStringList endLoadBatch();
    // While a batch runs: its popups so far.
    LoadBatch* loadBatch() const { return batch_.get(); }
    // ---- end of audio transfer ----

  private:
    class Transfer;
    DiskSource diskSource_;
    std::unique_ptr<LoadBatch> batch_;
    DialogProgress* current_ = nullptr; // the progress of the transfer under way
};

// The application-wide connection.
extern LooperConnection connection;
