// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/StepText.h"

#include "model/OutsideText.h"

std::string stepTarget(int preset) {
    if (preset == WHOLE_CARD)
        return "card";
    if (preset == GLOBAL_SETTINGS)
        return "global";
    if (preset == SLOT_ORDER)
        return "order";
    return std::to_string(preset);
}

std::string stepText(const StepInfo& step) {
    const std::string target = step.preset == WHOLE_CARD        ? "the whole card"
                               : step.preset == GLOBAL_SETTINGS ? "global settings"
                               : step.preset == SLOT_ORDER      ? "the order of the presets"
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
    char text[32];
    // The result has 19 characters for a four-digit year, which fits the buffer with its
    // terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
