// SPDX-License-Identifier: GPL-3.0-or-later
// Settings changed by name: the multiplier's refusal rule, the step's name, and the change
// itself as one step through the model's edit path.
#include "model/SettingChange.h"

#include "DiskIO/format/LooperDisk.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/PresetTitle.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* ARROW = " \u2192 ";

// One value that differs from what the preset or pedal holds: its texts before and after.
struct Difference {
    const SettingChoice* choice; // null for the title
    std::string from, to;
};

std::string seconds(std::uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / CARD_SAMPLE_RATE);
    return text;
}

// The settings in the order they are applied, each once (the last value given counts).
std::vector<SettingValue> inOrder(const std::vector<SettingValue>& settings) {
    std::vector<SettingValue> ordered;
    // Walking the table instead of the input gives the table's order and drops duplicates, and the
    // search from the back finds the last value given: stop-mode 0, sync 1, stop-mode 2 becomes
    // stop-mode 2, sync 1. Rows are matched by address, so a SettingValue has to point into
    // SettingChoices::all(), not at a copy of a row.
    for (const SettingChoice& c : SettingChoices::all()) {
        const auto last = std::find_if(settings.rbegin(), settings.rend(),
                                       [&](const SettingValue& s) { return s.choice == &c; });
        if (last != settings.rend())
            ordered.push_back(*last);
    }
    return ordered;
}

// Holder is a Preset or the LooperHW, and the matching currentValue overload reads it. The
// settings must be rows of that holder's scope, as the pointer for the other scope is null.
template <class Holder>
std::vector<Difference> differences(const Holder& holder,
                                    const std::vector<SettingValue>& settings) {
    std::vector<Difference> found;
    for (const SettingValue& s : inOrder(settings)) {
        const std::string from = s.choice->show(currentValue(*s.choice, holder));
        const std::string to = s.choice->show(s.value);
        // Compares what the user sees, not the numbers: MIDI channels 0 and 16 both show as "16"
        // and make no difference.
        if (from != to)
            found.push_back({s.choice, from, to});
    }
    return found;
}

bool titleChanges(const Preset& preset, const std::optional<std::string>& title) {
    // An empty title counts as a change even when the preset's title is empty already.
    return title && (title->empty() || *title != preset.presetTitle);
}

std::vector<Difference> presetDifferences(const Preset& preset, const PresetChange& change) {
    std::vector<Difference> found;
    // Listed first because the title is also written first. The null choice makes nameOf() call it
    // "Title".
    if (titleChanges(preset, change.title))
        found.push_back({nullptr, preset.presetTitle, *change.title});
    const std::vector<Difference> settings = differences(preset, change.settings);
    found.insert(found.end(), settings.begin(), settings.end());
    return found;
}

std::string nameOf(const Difference& d) {
    return d.choice ? d.choice->stepName() : "Title";
}

// One difference as a setting's step; several as one step listing them after `several`.
Change stepOf(const std::vector<Difference>& found, const std::string& several) {
    Change change;
    // One difference fills setting, from and to; several fill only `what`. presetStepName() tells
    // the two forms apart by whether setting is empty. An empty list ends in the second form, as
    // the heading and its colon alone, so the functions that make changes return before they get
    // here without a difference.
    if (found.size() == 1) {
        change.setting = nameOf(found[0]);
        change.from = found[0].from;
        change.to = found[0].to;
        return change;
    }
    change.what = several + ":";
    for (std::size_t i = 0; i < found.size(); ++i)
        change.what +=
            (i ? ", " : " ") + nameOf(found[i]) + " " + found[i].from + ARROW + found[i].to;
    return change;
}

// The step's preset is its own (its column): the words name no title.
Change presetStep(const std::vector<Difference>& found) {
    return stepOf(found, "Preset settings");
}

ChangeOutcome refused(std::string reason) {
    return {ChangeOutcome::Result::Refused, std::move(reason)};
}

} // namespace

std::int64_t currentValue(const SettingChoice& choice, const Preset& preset) {
    return preset.settingValue(*choice.preset);
}

std::int64_t currentValue(const SettingChoice& choice, const LooperHW& looper) {
    return looper.settingValue(*choice.pedal);
}

std::string multiplierRefusal(const Preset& preset, int index) {
    // Repeating the present multiplier passes before the checks below, so a change that names it
    // among other settings is not refused while loop 2 holds audio.
    if (index == preset.multiplier || !preset.slotData)
        return {};
    const std::string to = tableText(PresetTables::Multipliers, index);
    if (preset.loopRec[1])
        return "The multiplier cannot change while loop 2 holds audio: it sets the size of loop "
               "2's layers (erase the preset's audio first)";
    // With both loops empty there is no audio that a new layout could displace.
    if (!preset.loopRec[0])
        return {};
    const Value& loop = (*preset.slotData)["Loop"][0];
    const std::int64_t base = loop["BasePosition"].toInt();
    if (base != 1)
        return "The multiplier cannot change: loop 1's recording lies in its layer " +
               std::to_string(base) + ", which moves with the multiplier";
    // Works out the layers as they would be, before anything is written. The function takes the
    // length factor, not the table index, so index 2 ("x3") has to be converted first.
    const std::vector<Layer> layers =
        layersOfSlotHeader(*preset.slotData, factorForMultiplierIndex(index));
    const auto words = static_cast<std::uint64_t>(loop["Length"].toInt());
    const std::uint64_t room = layers.at(0).sizeInMB * SECTORS_PER_MB;
    // Rounds up to whole sectors, since a partly filled sector takes up a full one: one word more
    // than a sector holds needs two. A recording that fills the layer exactly still fits.
    if ((words + WORDS_PER_SECTOR - 1) / WORDS_PER_SECTOR <= room)
        return {};
    // Two words a stereo frame.
    return "The multiplier cannot become " + to + ": loop 1 holds " + seconds(words / 2) +
           " of audio, and at " + to + " its layers hold " +
           seconds(room * static_cast<std::uint64_t>(FRAMES_PER_SECTOR));
}

std::string settingRefusal(const SettingChoice& choice, const Preset& preset, std::int64_t value) {
    // The row is recognised by the address of its settings table entry; a value for any other row
    // gives no refusal.
    if (choice.preset == &PresetSettings::Multiplier)
        return multiplierRefusal(preset, static_cast<int>(value));
    return {};
}

std::string presetStepName(const Preset& preset, const PresetChange& change) {
    const Change step = presetStep(presetDifferences(preset, change));
    return step.setting.empty() ? step.what : step.setting + ": " + step.from + ARROW + step.to;
}

ChangeOutcome changePreset(Preset& preset, const PresetChange& change) {
    // The title's rules depend only on the text and the preset number, so they are settled before
    // a step is opened. The settings depend on the card's state and are checked further down,
    // inside made().
    if (change.title) {
        if (preset.presetNum == 0)
            return refused(blankCanvasTitleRefusal());
        if (const std::string fault = titleFault(*change.title); !fault.empty())
            return refused(fault);
    }
    // This comparison names the step and ends early when nothing differs. It is not what decides
    // the writes: each value is compared again inside made().
    const std::vector<Difference> found = presetDifferences(preset, change);
    if (found.empty())
        return {ChangeOutcome::Result::Unchanged, {}};
    Change step = presetStep(found);
    step.continues = change.continues;
    CardEdit edit = preset.edit(std::move(step));
    // The blank canvas is not read back from its slot header: after a failure its values are
    // put back from these (what each setting stores).
    std::vector<std::pair<const PresetSetting*, std::int64_t>> canvasBefore;
    if (preset.presetNum == 0)
        for (const PresetSetting* s : PresetSettings::all())
            if (s->set)
                canvasBefore.emplace_back(s, preset.storedForm(*s));
    // The two counters are added so that a failed commit of the preset or of its looper shows.
    // They are compared with their earlier sum, since failures from before this change are not its
    // own.
    const unsigned failuresBefore = preset.commitFailures + preset.parent->commitFailures;
    const auto failed = [&] {
        return preset.commitFailures + preset.parent->commitFailures != failuresBefore;
    };
    // Both variables carry results out of the function below, which returns nothing. A refusal
    // leaves committed at true and sets only the reason, so the reason has to be looked at before
    // the signs of failure.
    std::string reason;
    bool committed = true;
    const bool made = preset.made(edit, [&] {
        // On what the card holds now, under its lock: refuse before anything is written.
        for (const SettingValue& s : change.settings)
            if (reason = settingRefusal(*s.choice, preset, s.value); !reason.empty())
                return;
        // One write of the slot header (and of the superblock for the blank canvas).
        LooperHW::CommitHold hold(*preset.parent);
        if (titleChanges(preset, change.title))
            preset.setPresetTitle(*change.title);
        // Each value is compared just before its setter runs, so the test sees what the setters
        // before it have left, and a value that already holds is skipped.
        for (const SettingValue& s : inOrder(change.settings))
            if (s.choice->show(currentValue(*s.choice, preset)) != s.choice->show(s.value))
                preset.changeSetting(*s.choice->preset, s.value);
        // Finished here, inside made(), so that the outcome of the held write is known before the
        // checks that follow.
        committed = hold.finish();
    });
    if (!reason.empty()) {
        // A refusal comes before the first setter, so the model has nothing to put back and
        // dropping the step is enough.
        edit.cancel();
        return refused(reason);
    }
    if (!made || !committed || failed()) {
        if (preset.presetNum == 0) {
            // These are stored forms, not the values setters take (a fade length of N is kept as N
            // - 1), so they go back through takeStoredValue and not through changeSetting.
            for (const auto& [setting, stored] : canvasBefore)
                preset.takeStoredValue(*setting, stored);
            preset.parent->revertToCard();
        }
        return {ChangeOutcome::Result::Failed, {}};
    }
    // A default outcome reads as Made, with no reason.
    return {};
}

// No pedal setting has a refusal rule, so the result is Made, Unchanged or Failed. Otherwise it
// runs like changePreset: compare, open the step, write once, then look for failures.
ChangeOutcome changePedal(LooperHW& looper, const std::vector<SettingValue>& settings) {
    const std::vector<Difference> found = differences(looper, settings);
    if (found.empty())
        return {ChangeOutcome::Result::Unchanged, {}};
    Change step = stepOf(found, "Pedal settings");
    // Stands where a preset's step has its preset, and marks the step as the pedal's own.
    step.preset = GLOBAL_SETTINGS;
    CardEdit edit(looper.edits(), std::move(step));
    const unsigned failuresBefore = looper.commitFailures;
    bool committed = true;
    const bool made = looper.made(edit, [&] {
        LooperHW::CommitHold hold(looper); // one write of the superblock
        for (const SettingValue& s : inOrder(settings))
            if (s.choice->show(currentValue(*s.choice, looper)) != s.choice->show(s.value))
                looper.changeSetting(*s.choice->pedal, s.value);
        committed = hold.finish();
    });
    if (!made || !committed || looper.commitFailures != failuresBefore) {
        // Some setters may have changed the model before the write failed, so all of it is taken
        // from the card again.
        looper.revertToCard();
        return {ChangeOutcome::Result::Failed, {}};
    }
    return {};
}
