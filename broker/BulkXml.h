// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The two calls that carry sector data, written and read without the general XML-RPC parser,
// whose handling of a long base64 text costs more than the transfer itself. The documents are
// ordinary XML-RPC; anything not in exactly the shape written here is left to the general
// parser (nullopt), so every peer is still understood.
namespace BulkXml {

std::string toBase64(ByteView data);
// Encodes onto the end of `text` (sized once).
void appendBase64(std::string& text, ByteView data);
// Whitespace is skipped; nullopt for any other character outside the alphabet or bad padding.
std::optional<Bytes> fromBase64(std::string_view text);

// readData(first, count): ints, or decimal strings for numbers beyond 32 bits.
std::string readDataCall(std::uint64_t firstSector, std::uint64_t count);
// writeData(first as a decimal string, data as base64).
std::string writeDataCall(std::uint64_t firstSector, ByteView data);
// The response document whose one result is this base64 value.
std::string base64Response(ByteView data);

// The bytes of a response whose one result is a base64 value; nullopt otherwise (a fault).
std::optional<Bytes> base64Result(std::string_view response);

struct ReadDataCall {
    std::string firstSector, count; // their decimal texts, checked by the method
};
// A readData call of two numbers (decimal strings, or ints below 2^31); nullopt otherwise.
std::optional<ReadDataCall> parseReadDataCall(std::string_view call);

struct WriteDataCall {
    std::string firstSector; // its decimal text, checked by the method
    Bytes data;
};
// A writeData call with a string or int sector and a base64 value; nullopt otherwise.
std::optional<WriteDataCall> parseWriteDataCall(std::string_view call);

} // namespace BulkXml
