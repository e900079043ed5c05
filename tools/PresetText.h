// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/Preset.h"

#include <string>

// A preset's time signature as the panel shows it: "4/4", "6/8".
inline std::string timeSignature(const Preset& p) {
    return std::to_string(p.BeatsIn) + "/" + std::to_string(std::int64_t{2} << p.PrimaryBeat);
}
