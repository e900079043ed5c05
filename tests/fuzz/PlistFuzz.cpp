// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the property-list reader (the disk utility's output on macOS).
#include "DiskIO/discovery/PropertiesParser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const PlistValue::Map parsed =
            PropertiesParser::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)PlistValue(parsed).toString();
    } catch (const PlistParseError&) {
    }
    return 0;
}
