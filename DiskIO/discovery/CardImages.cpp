// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/discovery/CardImages.h"

#include "DiskIO/system/Platform.h"

#include <cstdlib>

// Splits the variable's value at the system's path-list separator and keeps the pieces that are
// not empty.
std::optional<std::vector<std::string>> cardImagesFromEnvironment() {
    const char* value = std::getenv(CARD_IMAGES_VARIABLE);
    if (!value)
        return std::nullopt;
    std::vector<std::string> paths;
    const std::string text = value;
    const char separator = Platform::pathListSeparator();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            paths.push_back(text.substr(start, end - start));
        // With ":" as separator, "a::b" gives "a", an empty piece that is dropped, then "b"; start
        // becomes 5, past the size of 4, and the loop ends.
        start = end + 1;
    }
    if (paths.empty())
        return std::nullopt;
    return paths;
}
