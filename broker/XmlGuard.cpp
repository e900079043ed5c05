// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/XmlGuard.h"

namespace XmlGuard {
namespace {

bool endsName(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The element name that starts at `at` (just after '<'): is its local part "i8"?
bool namesI8(std::string_view document, std::size_t at) {
    // The name runs to the first blank, slash or closing bracket, or to the end of the text. A
    // closing tag starts with a slash and so gives an empty name, which matches nothing; its
    // opening tag is the one caught.
    std::size_t end = at;
    while (end < document.size() && !endsName(document[end]))
        ++end;
    std::string_view name = document.substr(at, end - at);
    // Only what follows the last colon counts: "ex:i8" is compared as "i8".
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name == "i8";
}

} // namespace

std::optional<std::string> refusal(std::string_view document) {
    if (document.find('\0') != std::string_view::npos || document.substr(0, 2) == "\xfe\xff" ||
        document.substr(0, 2) == "\xff\xfe")
        return "the document is not in an ASCII-compatible encoding";
    for (std::size_t at = document.find('<'); at != std::string_view::npos;
         at = document.find('<', at + 1)) {
        // A '<' that ends the text is harmless here: substr at exactly the text's length gives an
        // empty view.
        if (document.substr(at + 1, 8) == "!DOCTYPE")
            return "a document type declaration is not accepted";
        if (namesI8(document, at + 1))
            return "64-bit integers (i8) are not part of this protocol";
    }
    return std::nullopt;
}

} // namespace XmlGuard
