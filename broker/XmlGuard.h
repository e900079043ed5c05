// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the XML-RPC library must never see, checked on the raw text before it parses a call or
// an answer: its value parser crashes on a malformed 64-bit integer, and a document type
// declaration can define entities that expand without bound. The protocol needs neither (numbers
// beyond 32 bits travel as decimal strings), so any element named i8 (with or without a
// namespace prefix) and any DOCTYPE is refused, as is a text that is not in an ASCII-compatible
// encoding (a NUL byte or a UTF-16 byte-order mark), where such markup could hide.
namespace XmlGuard {

// Why the document is refused; nullopt when the library may parse it.
std::optional<std::string> refusal(std::string_view document);

} // namespace XmlGuard
