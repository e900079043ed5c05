// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/StepWords.h"

#include "model/OutsideText.h"

// Turns the steps of the history into short English text. Two functions word a change as it is
// made, and the others show a stored step. Those that name a preset compare its number with the
// special values and with 0 before taking it as an ordinary preset. They keep no state, so the
// order of calls does not matter.
std::string loadStep(int loop, const std::string& fileName) {
    return "Load " + fileName + " into loop " + std::to_string(loop);
}

std::string eraseStep(int preset) {
    return "Erase Preset " + std::to_string(preset);
}

std::string stepTarget(int preset) {
    if (preset == WHOLE_CARD)
        return "card";
    if (preset == GLOBAL_SETTINGS)
        return "global";
    if (preset == SLOT_ORDER)
        return "order";
    if (preset == 0)
        return "canvas"; // the blank canvas, in the list's narrow column
    return std::to_string(preset);
}

std::string stepPreset(int preset, const std::string& title) {
    if (preset == WHOLE_CARD)
        return "whole pedal";
    if (preset == GLOBAL_SETTINGS)
        return "global settings";
    if (preset == SLOT_ORDER)
        return "order of the presets";
    if (preset == 0)
        return "blank canvas";
    const std::string name = "Preset " + std::to_string(preset);
    // An empty title or one equal to the default name adds nothing: preset 2 titled "Preset 2"
    // stays "Preset 2".
    return title.empty() || title == name ? name : name + " (" + title + ")";
}

std::string stepText(const StepInfo& step) {
    // stepTarget is reached only for an ordinary preset here, so it gives just the number.
    const std::string target = step.preset == WHOLE_CARD        ? "the whole card"
                               : step.preset == GLOBAL_SETTINGS ? "global settings"
                               : step.preset == SLOT_ORDER      ? "the order of the presets"
                               : step.preset == 0               ? "the blank canvas"
                                                  : "preset " + stepTarget(step.preset);
    return "step " + std::to_string(step.id) + " (" + target + ": " + escapedText(step.what) + ")";
}

std::string stepTime(std::time_t time) {
    std::tm local{};
#if defined(_WIN32)
    ::localtime_s(&local, &time);
#else
    ::localtime_r(&time, &local);
#endif
    // The format gives 19 characters for a four-digit year, so the text and its terminator fit.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
