// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PresetFileCopy.h"

#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Interruption.h"
#include "DiskIO/system/Progress.h"
#include "backup/BackupManifest.h"
#include "model/CardDamage.h"
#include "model/LoopCopy.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "model/PresetNumbers.h"

#include <stdexcept>

// Writes one preset to a file, and puts a preset from a checked backup file onto a slot of the
// card. An import first passes the refusal check, then opens a transaction of the target preset,
// in which it works out the placement, enters the pieces to be overwritten in the change, writes
// them and compares the card with the placement. If writing or comparing fails, other than by an
// interruption, a rollback is tried and the target's model is read from the card again.
void exportPreset(LooperHW& looper, int preset, const std::string& file, const std::string& tool,
                  Progress& progress) {
    writePresetFile(*looper.looperData, preset, file, tool, progress);
}

std::string importPresetRefusal(LooperHW& looper, const CheckedBackup& file, int from, int to) {
    if (std::string why = CardDamage::cardChangeRefusal(looper, "restored"); !why.empty())
        return why;
    if (to < 1 || to >= static_cast<int>(looper.Presets.size()))
        return noSuchPreset(to, static_cast<int>(looper.Presets.size()));
    // The placement is worked out only to see whether it throws, and is then dropped; importPreset
    // needs its own, made under the lock.
    try {
        placePreset(*looper.looperData, file, from, to);
    } catch (const BackupError& e) {
        return e.what();
    }
    return {};
}

bool importPresetReplaces(const LooperHW& looper, int to) {
    return presetCopyReplaces(looper, to);
}

bool importPreset(LooperHW& looper, const CheckedBackup& file, int from, int to,
                  const std::string& shownName, Progress& progress) {
    if (const std::string why = importPresetRefusal(looper, file, from, to); !why.empty())
        throw std::invalid_argument(why);
    Preset& target = *looper.Presets[static_cast<std::size_t>(to)];
    Change change;
    change.what = "Restore preset " + std::to_string(to) + " from " + shownName + " (preset " +
                  std::to_string(from) + ")";
    // The data is written here without the preset's commit, so readers of its loops are told to
    // stop before the transaction opens.
    emit target.aboutToWrite();
    CardEdit edit = target.edit(std::move(change));
    bool written = false;
    const bool made = target.made(edit, [&] {
        LooperDisk& card = *looper.looperData;
        std::optional<PresetPlacement> placement;
        try {
            // Under the lock: the target slot as the card holds it now.
            placement = placePreset(card, file, from, to);
        } catch (const BackupError& e) {
            edit.cancel();
            ModelPopup::createPopup(ModelMessages::NO_LOOPER, e.what());
            return;
        }
        // The change must list these sectors before beforeWrite runs, and beforeWrite must come
        // before the first write.
        for (const PresetPlacement::Piece& piece : placement->pieces)
            edit.change().overwrites.push_back({to, piece.target.loop, piece.target.layer,
                                                piece.target.firstSector, piece.target.sectors});
        try {
            edit.beforeWrite();
        } catch (const EditRefused& e) {
            looper.edits().refused(e);
            return;
        }
        try {
            writePlacedPreset(card, file, *placement, progress);
            if (const auto differences = comparePlacedPreset(card, *placement);
                !differences.empty())
                throw std::runtime_error("the card does not read back as the file: " +
                                         differences.front());
            written = true;
        } catch (const Interruption::Interrupted&) {
            // An interruption leaves the lambda at once, past the rollback, the message and the
            // reload below.
            throw;
        } catch (const std::exception& e) {
            Diagnostics::out() << "Restore of preset " << to << " failed: " << e.what()
                               << std::endl;
            // A rollback that fails is only logged, so the user still gets the message about the
            // failed write.
            try {
                Progress quiet;
                looper.edits().rollBack(quiet);
            } catch (const std::exception& again) {
                Diagnostics::out() << "It could not be put back: " << again.what() << std::endl;
            }
            ModelPopup::failedWrite(ModelMessages::NO_LOOPER, ModelMessages::RECONNECT_LOOPER);
        }
        // Reached after a rollback as well as after a success, so the model follows what the card
        // holds in both cases.
        try {
            target.reloadFromCard();
        } catch (const std::exception&) {
        }
    });
    // The early returns above end the lambda normally, so `written` is what tells them from a
    // finished import.
    return made && written;
}
