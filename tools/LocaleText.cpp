// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/LocaleText.h"

#include <cstring>
#include <utility>
#if !defined(_WIN32)
#include <langinfo.h>
#endif

namespace {

// Swaps arrows and ellipses for ASCII when the locale's codeset is not UTF-8, and otherwise
// returns the text as it came.
bool localeIsUtf8() {
#if defined(_WIN32)
    return true; // the console is set to UTF-8 by the program
#else
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
#endif
}

} // namespace

std::string localeText(std::string text) {
    // Asked once, at the first call; a later setlocale() changes nothing here.
    static const bool utf8 = localeIsUtf8();
    if (utf8)
        return text;
    for (const auto& [from, to] :
         {std::pair<const char*, const char*>{"\u2192", "->"}, {"\u2026", "..."}}) {
        const std::size_t length = std::strlen(from);
        // Searching from the start again ends, since no replacement contains what it replaces.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, length, to);
    }
    return text;
}
