// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ByteSize.h"

#include <cctype>
#include <utility>

// Turns a written size into bytes and offers that as a command-line transform. Leading digits give
// the number and the rest must match a known unit; anything else, overflow included, yields an
// empty result that the validator turns into its error text.
std::optional<std::uint64_t> parseByteSize(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently: 18446744073709551615
        // passes, one more is refused.
        if (number > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    // Only the first letter is raised, so 4giB is accepted but 4gib is not.
    std::string suffix = text.substr(digits);
    // The letter may be written small too (4g).
    if (!suffix.empty())
        suffix[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0])));
    if (suffix.empty())
        return number;
    static const std::pair<const char*, int> powers[] = {{"K", 1}, {"M", 2}, {"G", 3}, {"T", 4}};
    for (const auto& [letter, power] : powers) {
        std::uint64_t base = 0;
        if (suffix == letter || suffix == std::string(letter) + "iB")
            base = 1024;
        else if (suffix == std::string(letter) + "B")
            base = 1000;
        else
            continue;
        for (int i = 0; i < power; ++i) {
            // Checked at each step: 4G multiplies 4 by 1024 three times.
            if (number > UINT64_MAX / base)
                return std::nullopt;
            number *= base;
        }
        return number;
    }
    return std::nullopt;
}

CLI::Validator byteSizeOption() {
    return CLI::Validator(
        [](std::string& text) {
            const std::optional<std::uint64_t> bytes = parseByteSize(text);
            if (!bytes)
                return "not a size: " + text + " (" + BYTE_SIZE_TEXT + ")";
            // Rewritten in place; the empty string returned next means accepted.
            text = std::to_string(*bytes);
            return std::string();
        },
        "SIZE");
}
