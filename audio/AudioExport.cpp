// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AudioExport.h"

#include "DiskIO/device/CardOverwrite.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Interruption.h"
#include "audio/AudioMessages.h"
#include "audio/LoopWaveData.h"
#include "audio/WaveWriter.h"

#include <optional>

using namespace AudioMessages;

namespace {

constexpr std::uint64_t CHUNK_SECTORS = 4096;

} // namespace

TransferOutcome saveAudioFromSlot(AudioPreset& preset, int loop, const std::string& path,
                                  TransferReporter& reporter) {
    const int loopIndex = loop == 1 ? 0 : 1;
    const auto fail = [&](const std::string& reason) {
        reporter.finish();
        reporter.messages.warning(AUDIO_SAVE_ERROR, SAVE_FAILED + path + ": " + reason);
        return TransferOutcome::Failed;
    };
    // A file dialog offers the card's own image or device like any other file.
    // Asked of the medium, not of its kind: a disk seen through a wrapper is the card too.
    if (const std::string card = preset.looperData().OurDisk().mediumPath(); !card.empty())
        if (auto refusal = cardOverwriteRefusal(path, card))
            return fail(*refusal);
    try {
        WaveWriter wav(path);
        // Stored words over 127, not 128 (a sector's words): the range the editor has always
        // shown, a little above the sectors read, so that no value ever falls outside it.
        reporter.start(transferTitle(preset, loop), SAVING_AUDIO, 0,
                       static_cast<std::int64_t>(preset.storedLength(loopIndex) / 127), 1);
        LoopWaveData data(preset, loop, CHUNK_SECTORS);
        Bytes packed;
        std::int64_t appended = 0;
        while (data.next(packed)) {
            Interruption::stopIfRequested("no file was written");
            wav.writeRaw(packed);
            packed.clear();
            reporter.setValue(static_cast<std::int64_t>(CHUNK_SECTORS) * appended++);
        }
        wav.commit();
        reporter.finish();
        return TransferOutcome::Done;
    } catch (const Interruption::Interrupted&) {
        reporter.finish();
        throw;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
